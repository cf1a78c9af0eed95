#include "platform/com/ComObject.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <stdexcept>

#include "platform/CComPtr.h"
#include "platform/com/ComRuntime.h"
#include "tests/com/ComTestObjects.h"

namespace {

class CRefusesConstruction : public ComObjectRootEx<ComSingleThreadModel>, public IAlpha {
 public:
  KESTROVE_COM_MAP_BEGIN(CRefusesConstruction)
  KESTROVE_COM_INTERFACE(IAlpha)
  KESTROVE_COM_MAP_END()
  static constexpr bool kAggregatable = false;
  CRefusesConstruction() { ++g_live; }
  ~CRefusesConstruction() { --g_live; }
  HRESULT FinalConstruct() noexcept { return E_ACCESSDENIED; }
  HRESULT STDMETHODCALLTYPE Alpha(LONG*) override { return S_OK; }
};

// An object that carries state from its creator, and can be told to fail its construction.
class CCarries : public ComObjectRootEx<ComSingleThreadModel>, public IAlpha {
 public:
  KESTROVE_COM_MAP_BEGIN(CCarries)
  KESTROVE_COM_INTERFACE(IAlpha)
  KESTROVE_COM_MAP_END()
  enum class Throw { kNothing, kNoMemory, kOther };
  CCarries(LONG value, std::unique_ptr<int> owned, Throw fail) : value_(value + *owned) {
    if (fail == Throw::kNoMemory) throw std::bad_alloc();
    if (fail == Throw::kOther) throw std::runtime_error("refused");
    ++g_live;
  }
  ~CCarries() { --g_live; }
  static void ModuleLock() noexcept { ++g_locks; }
  static void ModuleUnlock() noexcept { --g_locks; }
  HRESULT STDMETHODCALLTYPE Alpha(LONG* out) override {
    *out = value_;
    return S_OK;
  }

 private:
  LONG value_;
};

// A controlling object that keeps its inner object's non-delegating IUnknown, as an aggregate does.
class Outer final : public IUnknown {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IidOf<IGamma>()) {
      *ppv = this;
      AddRef();
      return S_OK;
    }
    return inner ? inner->QueryInterface(riid, ppv) : E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  ULONG refs = 1;
  IUnknown* inner = nullptr;
};

ULONG RefCount(IUnknown* p) {
  p->AddRef();
  return p->Release();
}

}  // namespace

// Catches a QueryInterface table that hands out the wrong face, forgets AddRef, or answers
// IUnknown with a face other than the first entry (breaking COM identity).
TEST(ComObjectTest, QueryInterfaceFollowsTheTableAndKeepsIdentity) {
  CComPtr<IAlpha> alpha;
  ASSERT_EQ(ComCreateObject<CPair>(&alpha), S_OK);
  EXPECT_EQ(RefCount(alpha), 1u);
  CComPtr<IBeta> beta;
  ASSERT_EQ(alpha.QueryInterface(&beta), S_OK);
  LONG v = 0;
  beta->Beta(&v);
  EXPECT_EQ(v, 2);
  EXPECT_EQ(RefCount(alpha), 2u);
  IUnknown* u1 = nullptr;
  IUnknown* u2 = nullptr;
  ASSERT_EQ(alpha->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&u1)), S_OK);
  ASSERT_EQ(beta->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&u2)), S_OK);
  EXPECT_EQ(u1, u2);
  EXPECT_EQ(static_cast<void*>(u1), static_cast<void*>(static_cast<IAlpha*>(alpha)));
  u1->Release();
  u2->Release();
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(alpha->QueryInterface(IidOf<IGamma>(), &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(alpha->QueryInterface(IidOf<IGamma>(), nullptr), E_POINTER);
}

// Catches objects that leak, die early, skip FinalRelease or forget their module lock.
TEST(ComObjectTest, LastReleaseDestroysAndUnlocks) {
  g_finalReleases = 0;
  {
    CComPtr<IAlpha> alpha;
    ASSERT_EQ(ComCreateObject<CPair>(&alpha), S_OK);
    EXPECT_EQ(g_live, 1);
    EXPECT_EQ(g_locks, 1);
    CComPtr<IAlpha> copy = alpha;
    alpha.Release();
    EXPECT_EQ(g_live, 1);
  }
  EXPECT_EQ(g_live, 0);
  EXPECT_EQ(g_locks, 0);
  EXPECT_EQ(g_finalReleases, 1);
}

// Catches a failed FinalConstruct that hands out, or leaks, the half-made object, and
// aggregation offered by a class that refuses it.
TEST(ComObjectTest, CreationFailures) {
  IAlpha* alpha = reinterpret_cast<IAlpha*>(1);
  EXPECT_EQ(ComCreateObject<CRefusesConstruction>(&alpha), E_ACCESSDENIED);
  EXPECT_EQ(alpha, nullptr);
  EXPECT_EQ(g_live, 0);
  Outer outer;
  void* p = nullptr;
  EXPECT_EQ(ComCreateInstance<CRefusesConstruction>(&outer, IID_IUnknown, &p), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(ComCreateInstance<CPair>(&outer, IidOf<IAlpha>(), &p), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(g_live, 0);
}

// Catches creation arguments lost or copied where they must move, and a throwing constructor that
// escapes, leaks, keeps the module locked or hands out an object.
TEST(ComObjectTest, CreationWithArgumentsAndThrowingConstructors) {
  {
    CComPtr<IAlpha> alpha;
    ASSERT_EQ(ComCreateObject<CCarries>(&alpha, 40, std::make_unique<int>(2), CCarries::Throw::kNothing), S_OK);
    LONG value = 0;
    EXPECT_EQ(alpha->Alpha(&value), S_OK);
    EXPECT_EQ(value, 42);
    EXPECT_EQ(g_locks, 1);
  }
  const struct {
    CCarries::Throw fail;
    HRESULT expected;
  } rows[] = {{CCarries::Throw::kNoMemory, E_OUTOFMEMORY}, {CCarries::Throw::kOther, E_UNEXPECTED}};
  for (const auto& r : rows) {
    IAlpha* alpha = reinterpret_cast<IAlpha*>(1);
    EXPECT_EQ(ComCreateObject<CCarries>(&alpha, 0, std::make_unique<int>(0), r.fail), r.expected);
    EXPECT_EQ(alpha, nullptr);
  }
  EXPECT_EQ(g_live, 0);
  EXPECT_EQ(g_locks, 0);
}

// Catches an inner object whose faces count on themselves instead of the outer object, or whose
// IUnknown delegates (the outer could then never release it).
TEST(ComObjectTest, AggregatedObjectDelegatesExceptItsOwnIUnknown) {
  Outer outer;
  ASSERT_EQ(ComCreateInstance<CPair>(&outer, IID_IUnknown, reinterpret_cast<void**>(&outer.inner)), S_OK);
  EXPECT_EQ(g_live, 1);
  EXPECT_EQ(g_locks, 1);

  IAlpha* alpha = nullptr;
  ASSERT_EQ(outer.QueryInterface(IidOf<IAlpha>(), reinterpret_cast<void**>(&alpha)), S_OK);
  EXPECT_EQ(outer.refs, 2u) << "the inner face's reference belongs to the outer object";
  // Through the inner face, IUnknown and other interfaces come from the outer object.
  IUnknown* identity = nullptr;
  ASSERT_EQ(alpha->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
  EXPECT_EQ(identity, &outer);
  identity->Release();
  IGamma* gamma = nullptr;
  EXPECT_EQ(alpha->QueryInterface(IidOf<IGamma>(), reinterpret_cast<void**>(&gamma)), S_OK);
  gamma->Release();
  alpha->Release();
  EXPECT_EQ(outer.refs, 1u);

  // The non-delegating IUnknown answers IUnknown with itself.
  IUnknown* self = nullptr;
  ASSERT_EQ(outer.inner->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&self)), S_OK);
  EXPECT_EQ(self, outer.inner);
  self->Release();
  EXPECT_EQ(outer.inner->Release(), 0u);
  EXPECT_EQ(g_live, 0);
  EXPECT_EQ(g_locks, 0);
}

// Catches CComPtr reference mistakes: self-assignment releasing first, Attach adding a reference.
TEST(ComObjectTest, ComPtrKeepsCountsRight) {
  CComPtr<IAlpha> a;
  ASSERT_EQ(ComCreateObject<CPair>(&a), S_OK);
  IAlpha* raw = a;
  a = raw;  // the same pointer again
  EXPECT_EQ(RefCount(raw), 1u);
  CComPtr<IAlpha> moved(std::move(a));
  EXPECT_FALSE(a);
  IAlpha* detached = moved.Detach();
  EXPECT_EQ(RefCount(detached), 1u);
  CComPtr<IAlpha> attached;
  attached.Attach(detached);
  EXPECT_EQ(RefCount(attached), 1u);
  IAlpha* out = nullptr;
  ASSERT_EQ(attached.CopyTo(&out), S_OK);
  EXPECT_EQ(RefCount(attached), 2u);
  out->Release();
}

constexpr CLSID kPairClass = MakeGuid("0D0D0D0D-0000-4000-8000-000000000004");

// Catches creation calls that work on a thread that never entered COM.
TEST(ComRuntimeInitTest, CreationNeedsCoInitialize) {
  void* p = nullptr;
  EXPECT_EQ(CoGetClassObject(kPairClass, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, &p), CO_E_NOTINITIALIZED);
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
  CoUninitialize();
  CoUninitialize();
  EXPECT_EQ(CoCreateInstance(kPairClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p), CO_E_NOTINITIALIZED);
}

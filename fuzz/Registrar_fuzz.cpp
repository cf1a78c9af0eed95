// The registration-script parser on arbitrary text, applied to a small tree. A refused script
// changes nothing and says why; an accepted one registers idempotently (a second run changes
// nothing but the order of keys), leaves a tree the registry file can hold (or refuses it with a reason) and
// unregisters without failing. Stack exhaustion from nesting, reads past the text or undefined arithmetic stop the run.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/com/Registrar.h"

namespace {

[[noreturn]] void Fail(const char* what, const std::string& script, const std::string& detail) {
  std::fprintf(stderr, "%s\nscript: %s\n%s\n", what, script.c_str(), detail.c_str());
  std::abort();
}

// The tree with siblings and values in name order: a ForceRemove key is written again after its
// siblings, so a second run may change the order, which the platform's registry does not keep.
std::string Canonical(const RegistryKey& key) {
  auto folded = [](std::string name) {
    for (char& c : name)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return name;
  };
  std::vector<std::string> values;
  for (const auto& [name, value] : key.Values())
    values.push_back(
        folded(name) + "=" + name +
        (value.type == RegistryValue::Type::Dword ? "#" + std::to_string(value.number) : "'" + value.text));
  std::sort(values.begin(), values.end());
  std::vector<std::pair<std::string, const RegistryKey*>> subkeys;
  for (const RegistryKey& sub : key.Subkeys()) subkeys.emplace_back(folded(sub.Name()), &sub);
  std::sort(subkeys.begin(), subkeys.end());
  std::string out = "{";
  for (const std::string& v : values) out += std::to_string(v.size()) + ":" + v;
  for (const auto& [name, sub] : subkeys)
    out += std::to_string(sub->Name().size()) + ":" + sub->Name() + Canonical(*sub);
  return out + "}";
}

RegistryKey StartingTree() {
  RegistryKey root;
  root.Create("CLSID\\{00000000-0000-0000-0000-000000000001}\\InprocServer32")
      .SetValue("", RegistryValue::String("/opt/other.so"));
  root.Create("Keep").SetValue("Flag", RegistryValue::Dword(1));
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string script(reinterpret_cast<const char*>(data), size);
  const RegistrarReplacements replacements{{"MODULE", "/opt/caf\xE9/Kestrove.so"}, {"NAME", "it's"}};
  const RegistryKey start = StartingTree();

  RegistryKey once = start;
  std::string error;
  if (FAILED(RegistrarApply(script, true, replacements, once, &error))) {
    if (error.empty()) Fail("a refused script gives no reason", script, "");
    if (once != start) Fail("a refused script changed the tree", script, error);
    return 0;
  }
  RegistryKey twice = once;
  if (FAILED(RegistrarApply(script, true, replacements, twice, &error)))
    Fail("an accepted script is refused the second time", script, error);
  if (Canonical(twice) != Canonical(once))
    Fail("registering twice differs from registering once", script, Canonical(once) + "\n" + Canonical(twice));

  const std::string file = RegistrySerialize(once, &error);
  if (file.empty()) {
    if (error.empty()) Fail("a tree that cannot be stored gives no reason", script, "");
  } else {
    RegistryKey back;
    if (!RegistryParse(file, &back, &error)) Fail("the file of a registered tree does not read back", script, error);
    if (back != once) Fail("the file of a registered tree reads back differently", script, file);
  }

  RegistryKey undone = once;
  if (FAILED(RegistrarApply(script, false, replacements, undone, &error)))
    Fail("an accepted script does not unregister", script, error);
  return 0;
}

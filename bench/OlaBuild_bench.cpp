// XMLBuilder against tinyxml2's XMLPrinter on the same documents (indentation on): the funding
// request as the request builder writes it, a mixed document of aggregates, attributes and
// elements where one text in eight needs escaping, and one aggregate of N elements whose texts all
// need escaping. Cost per element should stay flat from 1,000 to 100,000 elements.
//
// Both sides are given every name as a literal at every call and make one document per
// iteration. The builder's side also asks the indentation switch for every indented line, owns a
// 4 KB buffer (allocated, and zeroed on release, per document) and escapes ' and 0x92 as well as
// the bytes tinyxml2 escapes; tinyxml2 writes into its own growing buffer. Goal for the funding
// request: the builder at least as fast as the printer.

#include <benchmark/benchmark.h>
#include <tinyxml2.h>

#include <string>
#include <vector>

#include "hostapp/varnel/VarnelSettings.h"
#include "ola/OLAString.h"
#include "xml/OlaBuild.h"

namespace {

constexpr const char* kToken = "7734-<A&B>";
constexpr const char* kCompanyUID = "{6B29FC40-CA47-1067-B31D-00DD010662DA}";
constexpr const char* kWatermark = "1734";

void IndentOn() {
  Varnel::VarnelSettings::Reset();
  Varnel::VarnelSettings::SetSwitch("ZRSSettings", "NetworkAdapter.IndentXML", true);
}

/// Element texts with every kind of special byte, so each one takes the escaping path.
std::vector<std::string> EscapingTexts(int count) {
  std::vector<std::string> texts;
  texts.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) texts.push_back("Fish & Chips \"to go\" <hot> it's #" + std::to_string(i));
  return texts;
}

void SetPerElement(benchmark::State& state, std::int64_t elements, std::size_t bytes) {
  state.SetItemsProcessed(state.iterations() * elements);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
  // Seconds per element, shown with an SI prefix (e.g. "95n").
  state.counters["per_element"] = benchmark::Counter(
      static_cast<double>(elements), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Names and attributes as the request builder gives them: literals, the token an OLAString.
void BM_Builder_FundingRequest(benchmark::State& state) {
  IndentOn();
  const OLAString token(kToken), uid(kCompanyUID), watermark(kWatermark), chunk("0");
  std::size_t bytes = 0;
  for (auto _ : state) {
    XMLBuilder builder(1, 4096);
    builder.BeginAggregate("BVSyncMsgsRq", {{"version", "1"}});
    builder.BeginAggregate("ReconFundingSyncRq", {{"token", token}, {"refresh", "TRUE"}, {"rejectIfMissing", "TRUE"}});
    builder.AddElement("CompanyUID", uid);
    builder.AddElement("WatermarkToUse", watermark);
    builder.AddElement("RequestedChunkIndex", chunk);
    builder.EndAggregate("ReconFundingSyncRq");
    builder.EndAggregate("BVSyncMsgsRq");
    benchmark::DoNotOptimize(builder.GetDocument()->GetData());
    bytes = builder.GetDocument()->GetLength();
  }
  SetPerElement(state, 7, bytes);
}
BENCHMARK(BM_Builder_FundingRequest);

// The same document through the OLAString forms, every name and attribute list built as an
// OLAString at every call: one heap block per name.
void BM_Builder_FundingRequestOLAStringNames(benchmark::State& state) {
  IndentOn();
  const OLAString token(kToken), uid(kCompanyUID), watermark(kWatermark), chunk("0");
  std::size_t bytes = 0;
  for (auto _ : state) {
    XMLBuilder builder(1, 4096);
    OLAString outer[16] = {"version", "1", ""};
    OLAString inner[16] = {"token", token, "refresh", "TRUE", "rejectIfMissing", "TRUE", ""};
    builder.BeginAggregate(OLAString("BVSyncMsgsRq"), outer);
    builder.BeginAggregate(OLAString("ReconFundingSyncRq"), inner);
    builder.AddElement(OLAString("CompanyUID"), uid);
    builder.AddElement(OLAString("WatermarkToUse"), watermark);
    builder.AddElement(OLAString("RequestedChunkIndex"), chunk);
    builder.EndAggregate(OLAString("ReconFundingSyncRq"));
    builder.EndAggregate(OLAString("BVSyncMsgsRq"));
    benchmark::DoNotOptimize(builder.GetDocument()->GetData());
    bytes = builder.GetDocument()->GetLength();
  }
  SetPerElement(state, 7, bytes);
}
BENCHMARK(BM_Builder_FundingRequestOLAStringNames);

// The same document with names and attribute lists made once, outside the loop: what is left is
// the builder's own cost plus its 4 KB buffer (allocated, and zeroed on release, per document).
void BM_Builder_FundingRequestPreparedNames(benchmark::State& state) {
  IndentOn();
  const OLAString uid(kCompanyUID), watermark(kWatermark), chunk("0");
  const OLAString outerName("BVSyncMsgsRq"), innerName("ReconFundingSyncRq"), uidName("CompanyUID"),
      watermarkName("WatermarkToUse"), chunkName("RequestedChunkIndex");
  const OLAString outer[16] = {"version", "1", ""};
  const OLAString inner[16] = {"token", kToken, "refresh", "TRUE", "rejectIfMissing", "TRUE", ""};
  std::size_t bytes = 0;
  for (auto _ : state) {
    XMLBuilder builder(1, 4096);
    builder.BeginAggregate(outerName, outer);
    builder.BeginAggregate(innerName, inner);
    builder.AddElement(uidName, uid);
    builder.AddElement(watermarkName, watermark);
    builder.AddElement(chunkName, chunk);
    builder.EndAggregate(innerName);
    builder.EndAggregate(outerName);
    benchmark::DoNotOptimize(builder.GetDocument()->GetData());
    bytes = builder.GetDocument()->GetLength();
  }
  SetPerElement(state, 7, bytes);
}
BENCHMARK(BM_Builder_FundingRequestPreparedNames);

void BM_TinyXml2_FundingRequest(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    tinyxml2::XMLPrinter printer(nullptr, false, 1);
    printer.OpenElement("BVSyncMsgsRq");
    printer.PushAttribute("version", "1");
    printer.OpenElement("ReconFundingSyncRq");
    printer.PushAttribute("token", kToken);
    printer.PushAttribute("refresh", "TRUE");
    printer.PushAttribute("rejectIfMissing", "TRUE");
    printer.OpenElement("CompanyUID");
    printer.PushText(kCompanyUID);
    printer.CloseElement();
    printer.OpenElement("WatermarkToUse");
    printer.PushText(kWatermark);
    printer.CloseElement();
    printer.OpenElement("RequestedChunkIndex");
    printer.PushText("0");
    printer.CloseElement();
    printer.CloseElement();
    printer.CloseElement();
    benchmark::DoNotOptimize(printer.CStr());
    bytes = static_cast<std::size_t>(printer.CStrSize());
  }
  SetPerElement(state, 7, bytes);
}
BENCHMARK(BM_TinyXml2_FundingRequest);

// A mixed document: 100 aggregates, each with two attributes and 8 elements of 4 to 40
// characters, one text in eight holding a special byte.
struct MixedRecord {
  std::string id;
  std::string kind;
  std::vector<std::string> texts;
};

std::vector<MixedRecord> MixedRecords() {
  std::vector<MixedRecord> records(100);
  const char* const words[] = {"Invoice", "paid", "2026-12-23", "Acme Ltd", "1734.50", "EUR", "net 30", "north"};
  for (std::size_t r = 0; r < records.size(); ++r) {
    records[r].id = std::to_string(1000 + r);
    records[r].kind = r % 2 ? "credit" : "debit";
    for (std::size_t e = 0; e < 8; ++e) {
      std::string text = words[(r + e) % 8];
      for (std::size_t k = 0; k < (r * 7 + e) % 4; ++k) text += std::string(" ") + words[(r + e + k) % 8];
      if ((r * 8 + e) % 8 == 3) text += " & <co>";
      records[r].texts.push_back(text);
    }
  }
  return records;
}

constexpr const char* kMixedNames[8] = {"Memo", "State", "Date", "Party", "Amount", "Currency", "Terms", "Region"};

void BM_Builder_MixedDocument(benchmark::State& state) {
  IndentOn();
  const std::vector<MixedRecord> raw = MixedRecords();
  struct Record {
    OLAString id, kind;
    std::vector<OLAString> texts;
  };
  std::vector<Record> records;
  for (const MixedRecord& r : raw) {
    Record out{OLAString(r.id.c_str()), OLAString(r.kind.c_str()), {}};
    for (const std::string& t : r.texts) out.texts.emplace_back(t.c_str());
    records.push_back(std::move(out));
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    XMLBuilder builder;
    builder.BeginAggregate("Entries");
    for (const Record& r : records) {
      builder.BeginAggregate("Entry", {{"id", r.id}, {"kind", r.kind}});
      for (std::size_t e = 0; e < 8; ++e) builder.AddElement(kMixedNames[e], r.texts[e]);
      builder.EndAggregate("Entry");
    }
    builder.EndAggregate("Entries");
    benchmark::DoNotOptimize(builder.GetDocument()->GetData());
    bytes = builder.GetDocument()->GetLength();
  }
  SetPerElement(state, 100 * 9 + 1, bytes);
}
BENCHMARK(BM_Builder_MixedDocument);

void BM_TinyXml2_MixedDocument(benchmark::State& state) {
  const std::vector<MixedRecord> records = MixedRecords();
  std::size_t bytes = 0;
  for (auto _ : state) {
    tinyxml2::XMLPrinter printer(nullptr, false, 0);
    printer.OpenElement("Entries");
    for (const MixedRecord& r : records) {
      printer.OpenElement("Entry");
      printer.PushAttribute("id", r.id.c_str());
      printer.PushAttribute("kind", r.kind.c_str());
      for (std::size_t e = 0; e < 8; ++e) {
        printer.OpenElement(kMixedNames[e]);
        printer.PushText(r.texts[e].c_str());
        printer.CloseElement();
      }
      printer.CloseElement();
    }
    printer.CloseElement();
    benchmark::DoNotOptimize(printer.CStr());
    bytes = static_cast<std::size_t>(printer.CStrSize());
  }
  SetPerElement(state, 100 * 9 + 1, bytes);
}
BENCHMARK(BM_TinyXml2_MixedDocument);

void BM_Builder_EscapedElements(benchmark::State& state) {
  IndentOn();
  const int count = static_cast<int>(state.range(0));
  const std::vector<std::string> raw = EscapingTexts(count);
  std::vector<OLAString> texts;
  texts.reserve(raw.size());
  for (const std::string& text : raw) texts.emplace_back(text.c_str());
  const OLAString aggregate("Items"), element("Item");
  std::size_t bytes = 0;
  for (auto _ : state) {
    XMLBuilder builder;
    builder.BeginAggregate(aggregate);
    for (const OLAString& text : texts) builder.AddElement(element, text);
    builder.EndAggregate(aggregate);
    benchmark::DoNotOptimize(builder.GetDocument()->GetData());
    bytes = builder.GetDocument()->GetLength();
  }
  SetPerElement(state, count, bytes);
}
BENCHMARK(BM_Builder_EscapedElements)->Arg(1000)->Arg(10000)->Arg(100000);

void BM_TinyXml2_EscapedElements(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::vector<std::string> texts = EscapingTexts(count);
  std::size_t bytes = 0;
  for (auto _ : state) {
    tinyxml2::XMLPrinter printer(nullptr, false, 0);
    printer.OpenElement("Items");
    for (const std::string& text : texts) {
      printer.OpenElement("Item");
      printer.PushText(text.c_str());
      printer.CloseElement();
    }
    printer.CloseElement();
    benchmark::DoNotOptimize(printer.CStr());
    bytes = static_cast<std::size_t>(printer.CStrSize());
  }
  SetPerElement(state, count, bytes);
}
BENCHMARK(BM_TinyXml2_EscapedElements)->Arg(1000)->Arg(10000)->Arg(100000);

}  // namespace

BENCHMARK_MAIN();

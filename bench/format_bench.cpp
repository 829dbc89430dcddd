// Reader, packer and writer speed of the four formats, in memory on generated drawings of
// 1 MB and 10 MB (no disk involved, memory reused from one iteration to the next),
// reported in bytes of file per CPU second. The argument of each benchmark is the size
// in MB.
//   kelvoran-format-bench [--benchmark_filter=Jww] ...

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <map>
#include <memory>
#include <utility>

#include "packing/pack_documents.h"
#include "tools/drawing_generator.h"

namespace kelvoran {
namespace {

constexpr int32_t kJwwVersion = 700;

const ByteString& Input(DrawingFormat format, size_t megabytes) {
  static std::map<std::pair<DrawingFormat, size_t>, ByteString> cache;
  ByteString& bytes = cache[{format, megabytes}];
  if (bytes.empty() && !gen::MakeDrawingOfSize(format, megabytes * 1000000, 1, kJwwVersion, bytes))
    bytes.clear();
  return bytes;
}

// The operations of one format, so that one template measures all four.
struct Jww {
  using Doc = TJwwDocument;
  static constexpr DrawingFormat kFormat = DrawingFormat::Jww;
  static bool Parse(ByteView data, Doc& doc) { return ParseJwwFile(data, doc); }
  static bool Serialize(Doc& doc, ByteString& out) {
    return SerializeJwwFile(doc, doc.Header.Version, out);
  }
  static void Pack(Doc& doc, LayerPacker& p) { PackJwwDocument(doc, p); }
};
struct Jws {
  using Doc = TJwsDocument;
  static constexpr DrawingFormat kFormat = DrawingFormat::Jws;
  static bool Parse(ByteView data, Doc& doc) { return ParseJwsFile(data, doc); }
  static bool Serialize(Doc& doc, ByteString& out) {
    return SerializeJwsFile(doc, doc.Header.Version, out);
  }
  static void Pack(Doc& doc, LayerPacker& p) { PackJwsDocument(doc, p); }
};
struct Jwc {
  using Doc = TJwcDocument;
  static constexpr DrawingFormat kFormat = DrawingFormat::Jwc;
  static bool Parse(ByteView data, Doc& doc) { return ParseJwcFile(data, doc); }
  static bool Serialize(Doc& doc, ByteString& out) { return SerializeJwcFile(doc, out); }
  static void Pack(Doc& doc, LayerPacker& p) { PackJwcDocument(doc, p); }
};
struct Jwk {
  using Doc = TJwkDocument;
  static constexpr DrawingFormat kFormat = DrawingFormat::Jwk;
  static bool Parse(ByteView data, Doc& doc) { return ParseJwkFile(data, doc); }
  static bool Serialize(Doc& doc, ByteString& out) { return SerializeJwkFile(doc, out); }
  static void Pack(Doc& doc, LayerPacker& p) { PackJwkDocument(doc, p); }
};

// Each iteration parses into the same document; the parse clears it first, so releasing
// the previous drawing is part of the measured time, as in a batch.
template <typename F>
void BM_Parse(benchmark::State& state) {
  const ByteString& data = Input(F::kFormat, static_cast<size_t>(state.range(0)));
  auto doc = std::make_unique<typename F::Doc>();
  for (auto _ : state) {
    if (!F::Parse(data, *doc)) state.SkipWithError("parse failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}

template <typename F>
void BM_Pack(benchmark::State& state) {
  const ByteString& data = Input(F::kFormat, static_cast<size_t>(state.range(0)));
  auto doc = std::make_unique<typename F::Doc>();
  if (!F::Parse(data, *doc)) state.SkipWithError("parse failed");
  for (auto _ : state) {
    LayerPacker packer;
    F::Pack(*doc, packer);
    benchmark::DoNotOptimize(packer);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}

// A fresh output string each time, as a conversion starts with one.
template <typename F>
void BM_Serialize(benchmark::State& state) {
  const ByteString& data = Input(F::kFormat, static_cast<size_t>(state.range(0)));
  auto doc = std::make_unique<typename F::Doc>();
  if (!F::Parse(data, *doc)) state.SkipWithError("parse failed");
  for (auto _ : state) {
    ByteString out;
    if (!F::Serialize(*doc, out)) state.SkipWithError("serialize failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}

#define KELVORAN_FORMAT_BENCHMARKS(F)                                                \
  BENCHMARK(BM_Parse<F>)->Name("Parse" #F)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond); \
  BENCHMARK(BM_Pack<F>)->Name("Pack" #F)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);   \
  BENCHMARK(BM_Serialize<F>)->Name("Serialize" #F)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)

KELVORAN_FORMAT_BENCHMARKS(Jww);
KELVORAN_FORMAT_BENCHMARKS(Jws);
KELVORAN_FORMAT_BENCHMARKS(Jwc);
KELVORAN_FORMAT_BENCHMARKS(Jwk);

}  // namespace
}  // namespace kelvoran

int main(int argc, char** argv) {
  // Memory one iteration frees stays with the process for the next, whatever glibc's
  // adaptive thresholds made of building the inputs: otherwise some runs measure page
  // faults and others not. The whole-process timings (scripts/bench.sh) include them.
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

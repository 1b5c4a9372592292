// The Base64 encoder of image answers on one piece of a file, in the cache, at each level of
// instructions the processor offers: what encoding alone costs against the whole download.

#include "api/base64_encoder.h"
#include "api/base64_file_reader.h"

#include <QByteArray>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

namespace {

void encodePiece(benchmark::State &state)
{
    const auto instructions = static_cast<Base64Encoder::Instructions>(state.range(0));
    if (instructions > Base64Encoder::best()) {
        state.SkipWithError("not offered by this processor");
        return;
    }
    QByteArray raw(Base64FileReader::ChunkBytes, Qt::Uninitialized);
    QRandomGenerator generator(20261220);
    for (char &byte : raw)
        byte = static_cast<char>(generator.bounded(256));
    QByteArray text(Base64FileReader::TextBytes, Qt::Uninitialized);
    for (auto _ : state) {
        Base64Encoder::encodeWith(instructions, raw.constData(), raw.size(), text.data());
        benchmark::DoNotOptimize(text.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * raw.size());
}

} // namespace

BENCHMARK(encodePiece)
    ->ArgName("instructions")
    ->Arg(static_cast<int>(Base64Encoder::Instructions::Scalar))
    ->Arg(static_cast<int>(Base64Encoder::Instructions::Ssse3))
    ->Arg(static_cast<int>(Base64Encoder::Instructions::Avx2));

BENCHMARK_MAIN();

// Reading a contact's field for the number it dials, which happens on the
// tap that places the call: a field of up to 250 characters must be read in
// well under 50 ms. The slowest fields are long runs of digits and
// separators, which the library reads as many candidate numbers; a run of
// digits and blanks once took 150 ms, each blank tried as the split of two
// numbers.
// Run: build/velmora_bench --benchmark_filter=DialledField

#include <benchmark/benchmark.h>

#include <string>

#include "app/screens/phone/phone_call.h"

namespace {

std::string repeated(const std::string& piece, const std::string& prefix = std::string()) {
  std::string field = prefix;
  while (field.size() + piece.size() <= 250) field += piece;
  return field;
}

struct Field {
  const char* region;
  std::string text;
};

const Field& field(long index) {
  static const Field kFields[] = {
      {"GB", "Tel: +44 (0)161 834 1234 x22"},  // an everyday field
      {"DE", repeated("1 ")},
      {"DE", repeated("0 ")},
      {"IN", repeated("12 34 ")},
      {"AT", repeated("1-")},
      {"DE", repeated("030 4711 2233 / ")},
      {"RU", repeated("8 (301) 123-45-67 ")},
      {"US", repeated("(1) ", "Tel: ")},
      {"ZZ", repeated("1,")},
      {"US", repeated("1 ", "*67 ")},  // a service code and a long run after it
      {"DE", repeated("12.03.2024 ")},
      {"DE", repeated("1 - ", "0221 / 123 456 - ")},
      {"DE", repeated("8-12 u. 14-18 ", "Praxis 0221 123456 ") + "Uhr"},  // hours after a number
      {"DE", repeated("9-17 ", "2) 0221 123456 ")},                         // a list's number and hours
      {"US", repeated("1", "+1 646 558 8656,,") + "#"},                     // tones after a pause
      {"ZZ", repeated("555-0101 / ")},                                      // no region: one form repeated
      {"DE", repeated("* ")},                                               // marks, each read again
  };
  return kFields[index];
}

void DialledField(benchmark::State& state) {
  const Field& f = field(state.range(0));
  state.SetLabel(std::string(f.region) + " " + f.text.substr(0, 24));
  telUrlForNumber(f.text, f.region);  // the library's tables load once
  for (auto _ : state) benchmark::DoNotOptimize(telUrlForNumber(f.text, f.region));
}
BENCHMARK(DialledField)->DenseRange(0, 16)->Unit(benchmark::kMillisecond);

}  // namespace

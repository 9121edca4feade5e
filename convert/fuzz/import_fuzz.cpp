// One importer on arbitrary bytes: either a melody the driver can play and
// every exporter can write, or an error that says where.
#include "convert.h"
#include "fuzz_check.h"

namespace {

constexpr convert::Format kFormat =
#define midi convert::Format::kMidi
#define rtttl convert::Format::kRtttl
#define play convert::Format::kPlay
    FUZZ_FORMAT;
#undef midi
#undef rtttl
#undef play

bool InTable(uint8_t tempo) {
  for (const uint8_t t : model::TempoTable)
    if (t == tempo) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const convert::Result<convert::Imported> r = convert::Import({data, size}, kFormat);
  if (!r.ok()) {
    const convert::Error& e = r.error();
    FUZZ_CHECK(!e.message.empty());
    FUZZ_CHECK(e.offset >= 0 || (e.line >= 1 && e.column >= 1));
    FUZZ_CHECK(e.offset <= static_cast<int64_t>(size));
    return 0;
  }
  const convert::Melody& m = r.value().melody;
  const convert::Report& report = r.value().report;
  FUZZ_CHECK(!m.notes.empty() && m.notes.size() <= static_cast<std::size_t>(model::kMaxNotes));
  FUZZ_CHECK(InTable(m.tempo));
  for (const model::NoteCell& n : m.notes) FUZZ_CHECK((n.attribute & 0x0F) <= 8);
  FUZZ_CHECK(report.notes_written == static_cast<int>(m.notes.size()));
  FUZZ_CHECK(report.notes_kept <= report.notes_read);
  FUZZ_CHECK(report.largest_error_ms >= 0);
  // The melody file it makes reads back as the same melody.
  const convert::Result<std::vector<uint8_t>> mus = convert::Export(m, convert::Format::kMus);
  FUZZ_CHECK(mus.ok());
  const convert::Result<convert::Imported> back =
      convert::Import(mus.value(), convert::Format::kMus);
  FUZZ_CHECK(back.ok() && back.value().melody.notes == m.notes);
  return 0;
}

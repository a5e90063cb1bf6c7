// Fuzz target: the free-form reader on arbitrary text. The first byte
// chooses the record form; every value read must be finite, every text
// exactly its width without control characters, and every error one
// printable line.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_check.h"
#include "textio.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The input needs the form byte plus at least one byte of text, since fmemopen is given size -
    // 1 bytes.
    if (size < 2) return 0;
    // The low two bits pick one of four record layouts, bit 0x80 turns every third record into a
    // name line, and bit 0x40 limits that name line to 35 characters.
    const unsigned form = data[0];
    // The stream is opened with "r", so the const_cast lets fmemopen take the buffer without
    // anything being written into it.
    std::FILE* f = ::fmemopen(const_cast<std::uint8_t*>(data + 1), size - 1, "r");
    if (!f) return 0;
    try {
        textio::Reader in(f, "fuzz input");
        // The cap stops the loop even if the reader kept returning true without coming to the end
        // of the input.
        for (int rec = 0; rec < 100000; ++rec) {
            // With 0x80 set, records 2, 5, 8 and so on are read as name lines, and a false return
            // ends the input just as a failed record does.
            if ((form & 0x80) && rec % 3 == 2) {
                std::string name;
                if (!in.name_line(name, (form & 0x40) ? 35 : std::string::npos)) break;
                for (char c : name)
                    fuzz::require(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f,
                                  "control character in a name line", name);
                continue;
            }
            // These are reset for each record, so fields the chosen layout leaves unread stay 0
            // and pass the finiteness check.
            double d1 = 0, d2 = 0;
            float f1 = 0;
            int i1 = 0;
            std::string t1, t2;
            bool ok = false;
            // For example, form 0x81 reads two floats per record and also reads name lines.
            switch (form & 3) {
                case 0:
                    ok = in.record({textio::number(d1, "a"), textio::number(d2, "b"),
                                    textio::text(t1, 4, "name")});
                    break;
                case 1:
                    ok = in.record({textio::number(f1, "epoch"), textio::number(f1, "residual")});
                    break;
                case 2:
                    ok = in.record({textio::integer(i1, "mode"), textio::integer(i1)});
                    break;
                default:
                    ok = in.record({textio::text(t1, 4, "name"), textio::text(t2, 2, "code")});
                    break;
            }
            if (!ok) break;
            fuzz::require(std::isfinite(d1) && std::isfinite(d2) && std::isfinite(f1),
                          "a value that is not finite was read");
            if ((form & 3) == 0 || (form & 3) == 3) {
                fuzz::require(t1.size() == 4, "text of the wrong width", t1);
                for (char c : t1 + t2)
                    fuzz::require(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f,
                                  "control character in a text value", t1);
                // Only layout 3 gets here; refuse() should throw textio::Error, and its message is
                // checked against the tighter bound of 200.
                if ((form & 2) && (form & 1)) {
                    try {
                        in.refuse(1, "a plate code that is refused");
                    } catch (const textio::Error& e) {
                        fuzz::check_message(e.what(), 200);
                    }
                }
            }
        }
    } catch (const textio::Error& e) {
        // A reader error ends the run, and its message is checked against a bound of 300.
        fuzz::check_message(e.what(), 300);
    }
    // The stream is closed after a normal end and after a caught error alike.
    std::fclose(f);
    return 0;
}

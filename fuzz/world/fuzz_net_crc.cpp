// The "#net_crc" table reader on arbitrary bytes: every stored name must
// come from inside the input and fit the table's length byte.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "world/crc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    crc_manager.clean_up();
    crc_manager.load_crc_data(data, size);
    // Each record takes at least 5 bytes after the 2-byte count.
    if (size >= 2 && static_cast<size_t>(crc_manager.total()) > (size - 2) / 5) std::abort();
    for (int i = 0; i < crc_manager.total(); i++) {
        if (std::strlen(crc_manager.get_filename(i)) > 254) std::abort();
        int failed = 1;
        crc_manager.get_crc(i, failed);
        if (failed) std::abort();
    }
    crc_manager.clean_up();
    return 0;
}

// The tile-table builders on arbitrary archives: the input is the archive
// "art/fuzz.spe" (served from memory through the file opener), appended to
// the tables as the "-t" option does and then loaded by number as the
// script built-in does.  Afterwards every table slot is empty or the id of
// a tile entry of its own kind.  (Registering an entry whose offset lies
// past 2 GiB ends the program by design; such inputs are passed over.)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "interpreter/lisp.h"
#include "media/specs.h"
#include "world/cache.h"
#include "world/loader.h"
#include "world/tiles.h"
#include "../media/mem_stream.h"

using namespace ferox;

namespace {

const uint8_t *input = nullptr;
size_t input_size = 0;

bFILE *open_input(const char *name, const char *) {
    if (std::strcmp(name, "art/fuzz.spe") == 0) return new fuzz_mem_stream(input, input_size);
    return nullptr;  // open_file turns this into a failed stream
}

bool table_ok(const std::vector<int32_t> &table, int count, int type) {
    if (count < 0 || static_cast<size_t>(count) != table.size()) return false;
    for (int32_t id : table) {
        if (id == -1) continue;
        if (id < 0 || id >= cache.total()) return false;
        const CacheItem &it = cache.item(id);
        if (it.file_number < 0 || it.type != type) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // The builders' warnings are not what is being tested.
    if (!std::freopen("/dev/null", "w", stdout)) std::abort();
    Lisp::Init();
    set_file_opener(open_input);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    input = data;
    input_size = size;
    {
        fuzz_mem_stream in(data, size);
        spec_directory sd(&in);
        for (int i = 0; i < sd.total; i++)
            if (sd.entries[i]->offset > 0x7fffffffu) return 0;
    }
    sd_cache.clear();
    clear_tiles();
    cache.empty();

    insert_tiles("art/fuzz.spe");
    int appended_fore = nforetiles, appended_back = nbacktiles;

    LSpaceMark mark = LSpace::Tmp.Mark();
    LSpace::Current = &LSpace::Tmp;
    LObject *list = LList::Create();
    PtrRef r(list);
    static_cast<LList *>(list)->car = LString::Create("art/fuzz.spe");
    load_tiles(list);
    LSpace::Tmp.Restore(mark);

    if (nforetiles < appended_fore || nbacktiles < appended_back) std::abort();
    if (nforetiles > appended_fore && nforetiles > MAX_TILE_NUMBER + 1) std::abort();
    if (nbacktiles > appended_back && nbacktiles > MAX_TILE_NUMBER + 1) std::abort();
    if (!table_ok(foretiles, nforetiles, SPEC_FORETILE)) std::abort();
    if (!table_ok(backtiles, nbacktiles, SPEC_BACKTILE)) std::abort();
    return 0;
}

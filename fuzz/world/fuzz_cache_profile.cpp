// The cache-profile reader on arbitrary bytes, against a cache holding a
// few registered items of a real archive: records that name unknown files,
// offsets or more records than the bytes hold must only match nothing.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "media/file.h"
#include "media/specs.h"
#include "world/cache.h"
#include "world/crc.h"

using namespace ferox;

namespace {

std::vector<int> ids;

void put(std::vector<uint8_t> &b, std::initializer_list<int> v) {
    for (int x : v) b.push_back(static_cast<uint8_t>(x));
}

void make_archive(const std::string &path) {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> items;
    std::vector<uint8_t> img;
    put(img, {2, 0, 2, 0, 1, 2, 3, 4});
    std::vector<uint8_t> part;
    put(part, {2, 0, 0, 0, 1, 0, 2, 0, 9, 0xff, 0xff, 3, 0, 8});
    std::vector<uint8_t> back = img;
    put(back, {7, 0});
    spec_directory sd;
    sd.add_by_hand(new spec_entry(SPEC_IMAGE, "a", nullptr, static_cast<uint32_t>(img.size()), 0));
    sd.add_by_hand(new spec_entry(SPEC_PARTICLE, "p", nullptr, static_cast<uint32_t>(part.size()), 0));
    sd.add_by_hand(new spec_entry(SPEC_BACKTILE, "b", nullptr, static_cast<uint32_t>(back.size()), 0));
    sd.calc_offsets();
    qFILE *fp = sd.write(path.c_str());
    if (!fp) std::abort();
    fp->write(img.data(), img.size());
    fp->write(part.data(), part.size());
    fp->write(back.data(), back.size());
    delete fp;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    char tmpl[] = "/tmp/ferox-fuzz-profile-XXXXXX";
    if (!mkdtemp(tmpl)) std::abort();
    std::string dir = tmpl;
    make_archive(dir + "/art.spe");
    set_filename_prefix(dir.c_str());
    ids.push_back(cache.reg("art.spe", "a", SPEC_IMAGE, 0));
    ids.push_back(cache.reg("art.spe", "p", SPEC_PARTICLE, 0));
    ids.push_back(cache.reg("art.spe", "b", SPEC_BACKTILE, 0));
    ids.push_back(cache.reg("art.spe", "a", SPEC_IMAGE, 0));
    // The game empties the cache at the end of each cycle; so does the
    // fuzzer at its end, before the static objects go.
    std::atexit([] { cache.empty(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    for (int id : ids)
        if (cache.loaded(id)) cache.note_need(id);
    cache.apply_profile_data(data, size);
    for (int id : ids) {
        int32_t s = cache.item(id).last_access;
        if (s < -1) std::abort();  // every needed item was loaded or left alone
    }
    if (cache.clock() < 0) std::abort();
    return 0;
}

// Reads a VIDEO_TS folder with libdvdread the way a player does and checks
// what a player relies on: every information file opens, each cell agrees
// with the cell address table and the VOBU map, and every navigation pack
// carries its own address, a VOBU end that reaches the next navigation pack
// and the PTS of the VOB's first and last video pictures (in coded order). Prints one line per title and per
// checked VOB; every mismatch is a line starting with "FAIL"; exit status 1
// when any was found. libdvdread prints its own warnings on stderr.
#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>
#include <dvdread/nav_read.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <vector>

namespace {

// Counts the mismatches of the whole run; main turns a non-zero count into exit status 1.
int g_failures = 0;

// Prints and counts but does not stop, so a caller that cannot go on must return or continue
// itself.
template <class... A>
void fail(const char* format, A... args) {
    std::printf("FAIL ");
    std::printf(format, args...);
    std::printf("\n");
    ++g_failures;
}

// The cells of one VOB gathered from the address table, so that the video of the whole VOB can be
// examined together.
struct SVob {
    std::vector<std::pair<uint32_t, uint32_t>> ranges;  // cells' first and last sectors
};

// Joins the 33 bits of a PTS from five bytes, dropping the prefix and the marker bits between the
// parts. Bytes 21 00 01 1C 21 (hex) give (0x1C << 7) + 0x10 = 3600.
int64_t readPts(const uint8_t* p) {
    return (int64_t(p[0] & 0x0E) << 29) | (int64_t(p[1]) << 22) | (int64_t(p[2] & 0xFE) << 14) |
           (int64_t(p[3]) << 7) | (int64_t(p[4]) >> 1);
}

// The video elementary stream of a VOB with the PTS stamps of its PES headers,
// each at the stream offset where its payload begins.
struct SVideo {
    std::vector<uint8_t> es;
    std::vector<std::pair<size_t, int64_t>> stamps;
};

void addVideoOfPack(const uint8_t* pack, SVideo& video) {
    if (pack[0] != 0 || pack[1] != 0 || pack[2] != 1 || pack[3] != 0xBA) return;
    // The pack header is 14 bytes long plus 0 to 7 stuffing bytes, counted in the low three bits
    // of its last byte.
    int at = 14 + (pack[13] & 7);
    while (at + 9 <= DVD_VIDEO_LB_LEN) {
        if (pack[at] != 0 || pack[at + 1] != 0 || pack[at + 2] != 1) return;
        int id = pack[at + 3];
        int length = (pack[at + 4] << 8) | pack[at + 5];
        // A packet length that runs past the sector is cut at the sector's end, so the copy below
        // stays inside the pack.
        int end = std::min(at + 6 + length, DVD_VIDEO_LB_LEN);
        if (id == 0xE0) {
            // Nine fixed bytes come first, then as many optional header bytes as byte 8 states.
            int payload = at + 9 + pack[at + 8];
            // The stamp must be recorded before the payload is appended: the current stream size
            // is then the offset of the payload's first byte.
            if (pack[at + 7] & 0x80) video.stamps.emplace_back(video.es.size(), readPts(pack + at + 9));
            if (payload < end) video.es.insert(video.es.end(), pack + payload, pack + end);
        }
        at += 6 + length;
    }
}

// Presentation times of the pictures in coded order: a stamp belongs to the
// first picture starting at or after it; the other pictures of a GOP follow
// from their temporal references.
std::vector<int64_t> picturePts(const SVideo& video) {
    struct SPicture {
        int gop;
        int tr;
        int64_t pts;
    };
    std::vector<SPicture> pictures;
    // 90000 / 25 ticks per picture, used until a sequence header states another rate.
    int64_t frame = 3600;
    int gop = 0;
    size_t stamp = 0;
    const auto& es = video.es;
    for (size_t i = 0; i + 6 < es.size(); ++i) {
        if (es[i] != 0 || es[i + 1] != 0 || es[i + 2] != 1) continue;
        if (es[i + 3] == 0xB3 && i + 8 < es.size()) {
            // Frame rate code 4 is 30000/1001 fps and code 5 is 30 fps; any other code is handled
            // as 25 fps.
            int code = es[i + 7] & 0x0F;
            frame = code == 4 ? 3003 : code == 5 ? 3000 : 3600;
        } else if (es[i + 3] == 0xB8) {
            ++gop;
        } else if (es[i + 3] == 0x00) {
            // The temporal reference has 10 bits, split over two bytes; -1 marks a picture that
            // has no stamp yet.
            SPicture p{gop, (es[i + 4] << 2) | (es[i + 5] >> 6), -1};
            while (stamp < video.stamps.size() && video.stamps[stamp].first <= i) p.pts = video.stamps[stamp++].second;
            pictures.push_back(p);
        }
    }
    std::map<int, int64_t> base;
    for (const auto& p : pictures) {
        // Finds the time of display position 0 in the GOP from its first stamped picture. At 25
        // fps, a picture with reference 2 stamped 10800 gives 10800 - 2 * 3600 = 3600.
        if (p.pts >= 0 && !base.count(p.gop)) base[p.gop] = p.pts - p.tr * frame;
    }
    std::vector<int64_t> times;
    for (const auto& p : pictures) {
        auto it = base.find(p.gop);
        // A picture's own stamp wins over the computed time; a GOP without any stamp yields -1.
        times.push_back(p.pts >= 0 ? p.pts : it == base.end() ? -1 : it->second + p.tr * frame);
    }
    return times;
}

// Checks one menu or title domain in two passes: first the cells of the program chains against
// both tables, then the sectors of each VOB as read from disc.
void checkDomain(dvd_reader_t* dvd, int vts, bool menu, c_adt_t* cadt, vobu_admap_t* admap,
                 const std::vector<pgc_t*>& pgcs, const char* label) {
    // Both tables absent means a domain without VOBs, which is fine; one without the other is a
    // mismatch.
    if (!cadt || !admap) {
        if (cadt || admap) fail("%s: one of C_ADT and VOBU_ADMAP is missing", label);
        return;
    }
    std::set<uint32_t> vobuSectors;
    // last_byte is inclusive, hence the plus one. Four addresses give last_byte 19 and (20 - 4) /
    // 4 = 4.
    size_t vobus = (admap->last_byte + 1 - VOBU_ADMAP_SIZE) / 4;
    for (size_t i = 0; i < vobus; ++i) vobuSectors.insert(admap->vobu_start_sectors[i]);
    // The number of entries comes from the table's length, because the count in its header is not
    // a count of cells.
    size_t entries = (cadt->last_byte + 1 - C_ADT_SIZE) / sizeof(cell_adr_t);

    int cells = 0;
    for (pgc_t* pgc : pgcs) {
        if (!pgc) continue;
        for (int c = 0; c < pgc->nr_of_cells; ++c) {
            const cell_playback_t& play = pgc->cell_playback[c];
            const cell_position_t& pos = pgc->cell_position[c];
            const cell_adr_t* found = nullptr;
            for (size_t i = 0; i < entries; ++i) {
                // The search runs to the end, so with duplicate entries the last match is the one
                // compared.
                if (cadt->cell_adr_table[i].vob_id == pos.vob_id_nr && cadt->cell_adr_table[i].cell_id == pos.cell_nr)
                    found = &cadt->cell_adr_table[i];
            }
            ++cells;
            if (!found) {
                fail("%s: cell %d/%d not in C_ADT", label, pos.vob_id_nr, pos.cell_nr);
                continue;
            }
            if (found->start_sector != play.first_sector || found->last_sector != play.last_sector)
                fail("%s: cell %d/%d sectors %u-%u, C_ADT %u-%u", label, pos.vob_id_nr, pos.cell_nr, play.first_sector,
                     play.last_sector, found->start_sector, found->last_sector);
            if (!vobuSectors.count(play.first_sector))
                fail("%s: cell %d/%d first sector %u not in VOBU_ADMAP", label, pos.vob_id_nr, pos.cell_nr,
                     play.first_sector);
            if (!vobuSectors.count(play.last_vobu_start_sector))
                fail("%s: cell %d/%d last VOBU %u not in VOBU_ADMAP", label, pos.vob_id_nr, pos.cell_nr,
                     play.last_vobu_start_sector);
        }
    }

    std::map<int, SVob> vobs;
    uint32_t lastSector = 0;
    for (size_t i = 0; i < entries; ++i) {
        uint32_t first = cadt->cell_adr_table[i].start_sector;
        uint32_t last = cadt->cell_adr_table[i].last_sector;
        vobs[cadt->cell_adr_table[i].vob_id].ranges.emplace_back(first, last);
        // The highest sector of any cell closes the domain and serves below as the end of its last
        // VOBU.
        lastSector = std::max(lastSector, cadt->cell_adr_table[i].last_sector);
    }
    dvd_file_t* file = DVDOpenFile(dvd, vts, menu ? DVD_READ_MENU_VOBS : DVD_READ_TITLE_VOBS);
    if (!file) {
        fail("%s: VOBs do not open", label);
        return;
    }
    // The set is already in ascending order, which the binary search below depends on.
    std::vector<uint32_t> navs(vobuSectors.begin(), vobuSectors.end());
    for (const auto& [vobId, vob] : vobs) {
        SVideo video;
        std::vector<std::pair<uint32_t, uint32_t>> ptms;
        int navPacks = 0;
        for (const auto& [first, last] : vob.ranges) {
            for (uint32_t s = first; s <= last; ++s) {
                uint8_t pack[DVD_VIDEO_LB_LEN];
                if (DVDReadBlocks(file, int(s), 1, pack) != 1) {
                    fail("%s: sector %u unreadable", label, s);
                    break;
                }
                // The VOBU map decides which sectors must be navigation packs; the others can only
                // add video.
                if (!vobuSectors.count(s)) {
                    addVideoOfPack(pack, video);
                    continue;
                }
                ++navPacks;
                // A navigation pack holds two private stream 2 packets: the PCI packet starts at
                // byte 38, and the DSI packet at 0x400 has its substream number, 1, at 0x406.
                if (pack[38] != 0 || pack[39] != 0 || pack[40] != 1 || pack[41] != 0xBF || pack[0x406] != 1) {
                    fail("%s: sector %u is no navigation pack", label, s);
                    continue;
                }
                pci_t pci;
                dsi_t dsi;
                // Both parsers start behind the 6-byte packet header and the substream byte: 38 +
                // 7 = 0x2D and 0x400 + 7 = 0x407.
                navRead_PCI(&pci, pack + 0x2D);
                navRead_DSI(&dsi, pack + 0x407);
                if (pci.pci_gi.nv_pck_lbn != s || dsi.dsi_gi.nv_pck_lbn != s)
                    fail("%s: nav pack at %u names %u / %u", label, s, pci.pci_gi.nv_pck_lbn, dsi.dsi_gi.nv_pck_lbn);
                // Looks for the first VOBU start after s; this VOBU must end one sector before it,
                // or at the last cell sector if none follows.
                auto next = std::upper_bound(navs.begin(), navs.end(), s);
                uint32_t end = next == navs.end() ? lastSector : *next - 1;
                // vobu_ea counts from the navigation pack itself, so s is added before comparing.
                if (s + dsi.dsi_gi.vobu_ea != end)
                    fail("%s: VOBU at %u ends at %u, next nav pack at %u", label, s, s + dsi.dsi_gi.vobu_ea, end + 1);
                uint32_t startPtm = dsi.sml_pbi.vob_v_s_s_ptm;
                uint32_t endPtm = dsi.sml_pbi.vob_v_e_e_ptm;
                ptms.emplace_back(startPtm, endPtm);
            }
        }
        std::vector<int64_t> pts = picturePts(video);
        // Every later time is compared with the first picture's, so a VOB without a usable one is
        // reported and skipped.
        if (pts.empty() || pts.front() < 0) {
            fail("%s: VOB %d holds no stamped video", label, vobId);
            continue;
        }
        for (const auto& [s, e] : ptms) {
            // The last picture in coded order need not be the one shown last, so the summary
            // prints the latest PTS separately.
            if (s != uint32_t(pts.front()) || e != uint32_t(pts.back())) {
                fail("%s: VOB %d ptm %u-%u, video PTS %lld-%lld", label, vobId, s, e, (long long)pts.front(),
                     (long long)pts.back());
                // One report per VOB is enough, since its navigation packs would mostly repeat the
                // same mismatch.
                break;
            }
        }
        std::printf("%s vob %d navpacks %d pictures %zu first-pts %lld last-pts %lld latest-pts %lld\n", label, vobId,
                    navPacks, pts.size(), (long long)pts.front(), (long long)pts.back(),
                    (long long)*std::max_element(pts.begin(), pts.end()));
    }
    DVDCloseFile(file);
    std::printf("%s cells %d vobus %zu\n", label, cells, vobus);
}

// Flattens the menu chains of all languages into one list. A missing table gives an empty list,
// and null chains may remain in it because checkDomain skips them.
std::vector<pgc_t*> unitPgcs(pgci_ut_t* ut) {
    std::vector<pgc_t*> pgcs;
    if (!ut) return pgcs;
    for (int l = 0; l < ut->nr_of_lus; ++l) {
        pgcit_t* pgcit = ut->lu[l].pgcit;
        for (int i = 0; pgcit && i < pgcit->nr_of_pgci_srp; ++i) pgcs.push_back(pgcit->pgci_srp[i].pgc);
    }
    return pgcs;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: dvdread_check <folder holding VIDEO_TS>\n");
        return 2;
    }
    dvd_reader_t* dvd = DVDOpen(argv[1]);
    if (!dvd) {
        fail("DVDOpen");
        return 1;
    }
    // Number 0 opens the video manager, VIDEO_TS.IFO; title sets count from 1.
    ifo_handle_t* vmg = ifoOpen(dvd, 0);
    if (!vmg) {
        fail("VIDEO_TS.IFO does not open");
        DVDClose(dvd);
        return 1;
    }
    int sets = vmg->vmgi_mat->vmg_nr_of_title_sets;
    std::printf("vmg titles %d title-sets %d first-play %s\n", vmg->tt_srpt ? vmg->tt_srpt->nr_of_srpts : 0, sets,
                vmg->first_play_pgc ? "yes" : "no");
    for (int t = 0; vmg->tt_srpt && t < vmg->tt_srpt->nr_of_srpts; ++t) {
        const title_info_t& info = vmg->tt_srpt->title[t];
        std::printf("title %d vts %d ttn %d chapters %d\n", t + 1, info.title_set_nr, info.vts_ttn, info.nr_of_ptts);
    }
    checkDomain(dvd, 0, true, vmg->menu_c_adt, vmg->menu_vobu_admap, unitPgcs(vmg->pgci_ut), "vmgm");
    for (int n = 1; n <= sets; ++n) {
        ifo_handle_t* vts = ifoOpen(dvd, n);
        if (!vts) {
            fail("VTS %d does not open", n);
            // A title set that does not open is counted as a failure, and the remaining sets are
            // still checked.
            continue;
        }
        char label[32];
        std::snprintf(label, sizeof label, "vts%d-menu", n);
        checkDomain(dvd, n, true, vts->menu_c_adt, vts->menu_vobu_admap, unitPgcs(vts->pgci_ut), label);
        std::vector<pgc_t*> titles;
        for (int i = 0; vts->vts_pgcit && i < vts->vts_pgcit->nr_of_pgci_srp; ++i)
            titles.push_back(vts->vts_pgcit->pgci_srp[i].pgc);
        std::snprintf(label, sizeof label, "vts%d", n);
        // The title domain uses the chains listed directly in the title set, whereas the menu
        // domain above collects them through its language units.
        checkDomain(dvd, n, false, vts->vts_c_adt, vts->vts_vobu_admap, titles, label);
        ifoClose(vts);
    }
    ifoClose(vmg);
    DVDClose(dvd);
    return g_failures ? 1 : 0;
}

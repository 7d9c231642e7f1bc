// Plays a VIDEO_TS folder with libdvdnav as a remote-control user would:
// follows the navigation from first play, and on the n-th visit of a menu
// activates the button given for that visit (a menu that starts over after a
// press counts as a new visit). Prints one line per change of
// domain, title or chapter ("fp", "vmgm", "vtsm", "title T chapter C"), then
// "end" when the walk stops: at DVDNAV_STOP, when the menu is reached with
// no button left to press, or after a block limit ("limit").
//
//   dvdnav_walk <folder> <button for the 1st menu visit> [<2nd> ...]
#include <dvdnav/dvdnav.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: dvdnav_walk <folder> [<button> ...]\n");
        return 2;
    }
    std::vector<int> buttons;
    for (int i = 2; i < argc; ++i) buttons.push_back(std::atoi(argv[i]));
    dvdnav_t* nav = nullptr;
    if (dvdnav_open(&nav, argv[1]) != DVDNAV_STATUS_OK) {
        std::printf("open failed\n");
        return 1;
    }
    dvdnav_set_readahead_flag(nav, 0);
    std::string last;
    size_t visits = 0;
    bool pressed = false;
    uint32_t pressedAt = 0;
    uint8_t block[DVD_VIDEO_LB_LEN];
    for (long n = 0; n < 200000; ++n) {
        int32_t event = 0;
        int32_t length = 0;
        if (dvdnav_get_next_block(nav, block, &event, &length) != DVDNAV_STATUS_OK) {
            std::printf("error %s\n", dvdnav_err_to_string(nav));
            dvdnav_close(nav);
            return 1;
        }
        std::string where;
        if (dvdnav_is_domain_fp(nav)) {
            where = "fp";
        } else if (dvdnav_is_domain_vmgm(nav)) {
            where = "vmgm";
        } else if (dvdnav_is_domain_vtsm(nav)) {
            where = "vtsm";
        } else {
            int32_t title = 0;
            int32_t part = 0;
            dvdnav_current_title_info(nav, &title, &part);
            where = "title " + std::to_string(title) + " chapter " + std::to_string(part);
        }
        if (where != last && event != DVDNAV_NOP) {
            std::printf("%s\n", where.c_str());
            last = where;
            if (where == "vmgm") pressed = false;
        }
        switch (event) {
        case DVDNAV_STOP:
            std::printf("end\n");
            dvdnav_close(nav);
            return 0;
        case DVDNAV_STILL_FRAME:
            dvdnav_still_skip(nav);
            break;
        case DVDNAV_WAIT:
            dvdnav_wait_skip(nav);
            break;
        case DVDNAV_NAV_PACKET:
            // A menu that starts over after a press is the next menu visit (a jump between
            // the video manager's own menus keeps the domain).
            if (where == "vmgm" && pressed) {
                pci_t* pci = dvdnav_get_current_nav_pci(nav);
                if (pci && pci->pci_gi.vobu_s_ptm <= pressedAt) pressed = false;
            }
            if (where == "vmgm" && !pressed) {
                pci_t* pci = dvdnav_get_current_nav_pci(nav);
                if (pci && pci->hli.hl_gi.btn_ns > 0) {
                    if (visits >= buttons.size()) {
                        std::printf("end\n");
                        dvdnav_close(nav);
                        return 0;
                    }
                    std::printf("press %d of %d\n", buttons[visits], pci->hli.hl_gi.btn_ns);
                    pressedAt = pci->pci_gi.vobu_s_ptm;
                    dvdnav_button_select_and_activate(nav, pci, buttons[visits++]);
                    pressed = true;
                }
            }
            break;
        default:
            break;
        }
    }
    std::printf("limit\n");
    dvdnav_close(nav);
    return 0;
}

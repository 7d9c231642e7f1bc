// The editor with many photos, run by bench/editor-scale: the main window, made as the
// frame tests make it on an Xvfb of the program's own, adds the first EDITOR_SCALE_COUNT
// JPEG files of the folder EDITOR_SCALE_PHOTOS through the file-add road and prints one
// "name value" line per figure: seconds until every thumbnail is shown, the time line's
// repaint while scrolling and while zooming (medians of the steps), the project's save
// and load, and resident memory with the empty project and with the photos. It runs with
// the heap the editor's main() sets up, and its resident memory is what the editor would
// hold: nothing is trimmed before it is read. With EDITOR_SCALE_SHOTS naming a folder,
// each scrolling step's repaint is saved there as a PNG file, for comparing the
// thumbnails of two builds.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <wx/dcmemory.h>

#include "base/tests/ResidentMemory.h"
#include "base/util/HeapSettings.h"
#include "editor/frame/FileAdd.h"
#include "editor/frame/tests/MainFrameFixture.h"
#include "editor/timeline/TrackListBox.h"
#include "editor/timeline/TrackListBoxItems.h"

namespace {

using namespace mainframetest;

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The process's processor time, user and system, over all its threads.
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

long residentKb() { return long(peru_test::residentKilobytes()); }

double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

std::vector<std::string> photos(const std::string& folder, size_t count) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == ".jpg") files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    if (files.size() > count) files.resize(count);
    return files;
}

// Every picture holds its thumbnail or was dropped as unreadable, and none is pending.
bool allThumbnailsShown(CTestFrame* frame) {
    med::CTrackListBox* list = frame->getTrackList();
    const auto& resolver = list->getVideoItemResolver();
    if (resolver->getPendingCount() > 0) return false;
    const auto& row = *list->getPictureRow();
    for (int i = 0; i < row.getItemCount(); ++i) {
        auto* picture = dynamic_cast<med::CTrackListBoxPictureItem*>(row.getItem(i).get());
        if (picture && !picture->isFailed() && picture->getThumbnailCount() == 0) return false;
    }
    return true;
}

// What the list's paint handler draws, into a bitmap of its client size, saved as
// <shots>/<name>.png when shots is set.
double paintSeconds(med::CTrackListBox* list, const char* shots = nullptr, const std::string& name = {}) {
    const wxSize size = list->GetClientSize();
    wxBitmap bitmap(std::max(size.x, 1), std::max(size.y, 1), 24);
    wxMemoryDC dc(bitmap);
    const double start = now();
    dc.SetBackground(wxBrush(list->GetBackgroundColour()));
    dc.Clear();
    list->paintContent(dc);
    const double seconds = now() - start;
    if (shots) {
        dc.SelectObject(wxNullBitmap);
        bitmap.SaveFile(wxString::FromUTF8((std::filesystem::path(shots) / (name + ".png")).string()), wxBITMAP_TYPE_PNG);
    }
    return seconds;
}

class CEditorScale : public CMainFrameTest {
protected:
    // The pictures a repaint covers: those of the lines that meet the client area.
    static int shownPictures(CTestFrame* frame) {
        med::CTrackListBox* list = frame->getTrackList();
        med::CRowListGeometry& geometry = list->getGeometry();
        const std::vector<med::CRowListGeometry::Line> lines = geometry.getLines();
        const int height = list->GetClientSize().GetHeight(), lineHeight = geometry.getLineHeight();
        if (lines.empty() || lineHeight <= 0) return 0;
        const int scroll = geometry.getScrollOffset();
        const int first = std::clamp(scroll / lineHeight, 0, int(lines.size()) - 1);
        const int last = std::clamp((scroll + height - 1) / lineHeight, first, int(lines.size()) - 1);
        int shown = 0;
        for (const auto& item : pictures(frame)) {
            const double start = item->getStartTime();
            shown += start >= lines[size_t(first)].first && start < lines[size_t(last)].second ? 1 : 0;
        }
        return shown;
    }
};

TEST_F(CEditorScale, Photos) {
    const char* folder = std::getenv("EDITOR_SCALE_PHOTOS");
    const char* count = std::getenv("EDITOR_SCALE_COUNT");
    ASSERT_TRUE(folder && count) << "EDITOR_SCALE_PHOTOS and EDITOR_SCALE_COUNT name the photos";
    const std::vector<std::string> files = photos(folder, size_t(std::atol(count)));
    ASSERT_FALSE(files.empty());
    // Message boxes are answered; a missing photo would show one.
    dialogtest::CDialogScript boxes;

    CTestFrame* frame = makeFrame();
    med::CTrackListBox* list = frame->getTrackList();
    vltest::pumpEvents(200);
    const long emptyKb = residentKb();

    wxArrayString paths;
    for (const std::string& file : files) paths.Add(wxString::FromUTF8(file));
    wxArrayString pictureExtensions;
    for (const wxString& extension : frame->getExtensionsOfKind(2)) pictureExtensions.Add(extension.Lower());
    const double start = now(), startCpu = cpuSeconds();
    med::addFilesInBackground(*frame, paths, pictureExtensions, frame->getExtensionsOfKind(1),
                              frame->getPictureDuration(), -1.0);
    const double added = now() - start;
    ASSERT_TRUE(vltest::pumpEventsUntil([&] { return allThumbnailsShown(frame); }, 3600 * 1000));
    list->Update();
    const double thumbnails = now() - start, thumbnailsCpu = cpuSeconds() - startCpu;
    EXPECT_EQ(int(pictures(frame).size()), int(files.size()));
    EXPECT_TRUE(boxes.boxes.empty());
    vltest::pumpEvents(200);
    const long fullKb = residentKb();

    // Scrolling: a wheel step a repaint down the lines, as far as they go.
    const char* shots = std::getenv("EDITOR_SCALE_SHOTS");
    if (shots) wxInitAllImageHandlers();
    std::vector<double> scrolling, scrollingEach;
    list->updateScrollBar();
    const wxScrollBar* bar = list->getScrollBar();
    const int last = bar->IsEnabled() ? std::max(0, bar->GetRange() - bar->GetPageSize()) : 0;
    for (int step = 0; step < 60; ++step) {
        list->getGeometry().scrollPosition().setBoth(std::min(last, step * med::CDynamicRowListBox::kWheelStep));
        scrolling.push_back(paintSeconds(list, shots, "scroll" + std::to_string(step)));
        scrollingEach.push_back(scrolling.back() / std::max(1, shownPictures(frame)));
    }
    list->getGeometry().scrollPosition().setBoth(0);

    // Zooming: every level out and back in, each change with its repaint.
    std::vector<double> zooming, zoomingEach;
    const std::vector<double>& levels = frame->getZoomLevels();
    for (int round = 0; round < 2; ++round) {
        for (size_t i = 0; i < 2 * levels.size(); ++i) {
            const size_t level = i < levels.size() ? i : 2 * levels.size() - 1 - i;
            const double begin = now();
            list->setZoom(levels[level]);
            zooming.push_back(now() - begin + paintSeconds(list));
            zoomingEach.push_back(zooming.back() / std::max(1, shownPictures(frame)));
        }
    }
    list->setZoom(levels[size_t(frame->getZoomLevel())]);

    const std::string project = dialogtest::home() / "scale.sedprj";
    double begin = now();
    frame->saveProjectFile(wxFileName(wxString::FromUTF8(project)));
    const double save = now() - begin;
    begin = now();
    frame->loadProjectFile(wxFileName(wxString::FromUTF8(project)), false);
    const double load = now() - begin;
    EXPECT_EQ(int(pictures(frame).size()), int(files.size()));
    // The loaded project's thumbnails come before the window goes.
    vltest::pumpEventsUntil([&] { return allThumbnailsShown(frame); }, 3600 * 1000);

    std::printf("photos %zu\n", files.size());
    std::printf("thumbnails_seconds %.4f\n", thumbnails);
    std::printf("thumbnails_cpu_seconds %.4f\n", thumbnailsCpu);
    std::printf("add_seconds %.4f\n", added);
    std::printf("shown_pictures %d\n", shownPictures(frame));
    // Whether the project fills the view: its lines against those the view has room for.
    const int lineHeight = std::max(1, list->getGeometry().getLineHeight());
    std::printf("lines %zu\n", list->getGeometry().getLines().size());
    std::printf("view_lines %d\n", (list->GetClientSize().GetHeight() + lineHeight - 1) / lineHeight);
    std::printf("scroll_paint_ms %.4f\n", median(scrolling) * 1000.0);
    std::printf("zoom_paint_ms %.4f\n", median(zooming) * 1000.0);
    std::printf("scroll_paint_ms_a_picture %.5f\n", median(scrollingEach) * 1000.0);
    std::printf("zoom_paint_ms_a_picture %.5f\n", median(zoomingEach) * 1000.0);
    std::printf("save_seconds %.4f\n", save);
    std::printf("load_seconds %.4f\n", load);
    std::printf("empty_kb %ld\n", emptyKb);
    std::printf("photos_kb %ld\n", fullKb);
    std::fflush(stdout);
}

}  // namespace

// As the editor's main() starts, before any thread.
int main(int argc, char** argv) {
    peru::keepLargeBlocksInHeap();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

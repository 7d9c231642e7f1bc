// Track bookkeeping shared by the tracklists: tracks with a start, a duration
// and a layer index, and the list of those active at the clock's time.
#pragma once

#include "engine/core/Context.h"
#include "engine/core/Error.h"
#include "engine/core/Utilities.h"

#include "base/object/Base.h"
#include "base/object/Pointer.h"

#include <tinyxml.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <list>
#include <vector>

namespace reelforge {

class ITrackUserdata : public virtual peru::IBase {};

template <class Extractor>
class CTracklistExtractor {
public:
    class CTrack : public peru::CObject {
    public:
        CTrack(int32_t index, double start, double duration, Extractor* content, ITrackUserdata* userData)
            : start(start), duration(duration), index(index), content(content), userData(userData) {}

        double start;
        double duration;
        int32_t index;
        peru::P<Extractor> content;
        peru::P<ITrackUserdata> userData;
        bool ended = false;
    };

    // The timing of a "track" element: its start, duration and index. False
    // where the context's limit ends the work before the track starts.
    static bool readTrackTiming(const TiXmlElement* track, IReelforgeContextInt* context, double& start,
                                double& duration, int& index) {
        if (track->QueryDoubleAttribute("start", &start) != TIXML_SUCCESS)
            throw CError(2, track, "expected start attribute");
        if (track->QueryDoubleAttribute("duration", &duration) != TIXML_SUCCESS)
            throw CError(2, track, "expected duration attribute");
        if (track->QueryIntAttribute("index", &index) != TIXML_SUCCESS)
            throw CError(2, track, "expected index attribute");
        checkSeconds(track, "start", start);
        checkSeconds(track, "duration", duration);
        if (context) {
            const double until = context->getValue();
            if (until > 0.0 && until < start) return false;
        }
        return true;
    }

    explicit CTracklistExtractor(IReelforgeContextInt* context) : context(context) {}
    virtual ~CTracklistExtractor() = default;

    void addTrack(int32_t index, double start, double duration, Extractor* content, ITrackUserdata* userData) {
        tracks.push_back(peru::makeObject<CTrack>(index, start, duration, content, userData));
        totalDuration = std::max(totalDuration, start + duration);
    }

    // By start; starts closer than a millisecond go by index, lower first.
    void sortTracks() {
        std::stable_sort(tracks.begin(), tracks.end(), [](const peru::P<CTrack>& a, const peru::P<CTrack>& b) {
            if (std::fabs(a->start - b->start) < 0.001) return a->index < b->index;
            return a->start < b->start;
        });
    }

    void updateActiveTracks() {
        removeEndedTracks(time);
        addStartedTracks();
    }

    // Drops the tracks over by the given time, closing their contents.
    void removeEndedTracks(double at) {
        removeTracksWhere([at](const CTrack& track) { return track.start + track.duration - 0.00001 < at; });
    }

    // Drops the active tracks the predicate calls over, closing their contents.
    template <class IsOver>
    void removeTracksWhere(IsOver isOver) {
        for (bool removed = true; removed;) {
            removed = false;
            for (auto it = activeTracks.begin(); it != activeTracks.end();) {
                CTrack* track = *it;
                if (isOver(*track)) {
                    it = activeTracks.erase(it);
                    track->content->close();
                    track->ended = false;
                    removed = true;
                } else {
                    ++it;
                }
            }
        }
    }

    // Activates the tracks begun by the current time; the active list stays in index order.
    void addStartedTracks() {
        while (nextTrack < tracks.size() && time >= tracks[nextTrack]->start) {
            activeTracks.push_back(tracks[nextTrack].get());
            ++nextTrack;
        }
        activeTracks.sort([](const CTrack* a, const CTrack* b) { return a->index < b->index; });
    }

    // Steps the track's content until it is past the given time of its own;
    // false, and the track marked ended, where the content runs out first.
    static bool stepPast(CTrack& track, double local) {
        Extractor* content = track.content.get();
        while (content->getTime() <= local) {
            if (!content->next()) {
                track.ended = true;
                return false;
            }
        }
        return true;
    }

    uint32_t nextTrack = 0;
    std::vector<peru::P<CTrack>> tracks;
    std::list<CTrack*> activeTracks;
    double totalDuration = 0.0;
    double time = 0.0;
    peru::P<IReelforgeContextInt> context;
};

}  // namespace reelforge

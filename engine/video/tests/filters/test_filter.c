/* The filter plug-ins the engine's tests load. Built twice from this file:
 * TEST_INPUTS 1 inverts its one input, TEST_INPUTS 2 mixes its two inputs by
 * time (input 0 at time 0, input 1 at the end). The parameter "fail" is
 * refused, "weight" fixes the mix; TEST_WITHOUT_OPEN leaves out mfilter_open. */
#include "engine/api/reelforge_filter.h"

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* One instance's whole state, which the engine holds only as an mfilter_store. The input pointers
   are borrowed from the caller, while the frame belongs to the store. */
typedef struct {
    int width, height;
    double duration;
    double weight; /* < 0: by time */
    const uint8_t* input[2];
    int inputStride[2];
    uint32_t* frame;
    int opens;
    /* 1 between a begin and its end. */
    int reading;
    char error[128];
} Store;

#define EXPORT __attribute__((visibility("default")))

EXPORT int mfilter_initInfoStore(mfilter_store* store) {
    Store* s = calloc(1, sizeof(Store));
    if (!s) return -1;
    /* The zeroed weight would count as a fixed mix showing input 0 alone, so it is set below zero
       to mean "by time". */
    s->weight = -1.0;
    *store = s;
    return 0;
}

EXPORT void mfilter_releaseInfoStore(mfilter_store store) {
    Store* s = store;
    /* The frame is still null if none was ever read, which free accepts. The inputs are not freed,
       as they belong to the caller. */
    free(s->frame);
    free(s);
}

/* Values arrive as text. A name that is not known here is ignored and still reported as a success;
   only "fail" is refused. */
EXPORT int mfilter_setParam(mfilter_store store, const char* name, const char* value) {
    Store* s = store;
    if (strcmp(name, "fail") == 0) {
        snprintf(s->error, sizeof s->error, "refused %s=%s", name, value);
        return -1;
    }
    if (strcmp(name, "width") == 0) s->width = atoi(value);
    if (strcmp(name, "height") == 0) s->height = atoi(value);
    if (strcmp(name, "duration") == 0) s->duration = atof(value);
    if (strcmp(name, "weight") == 0) s->weight = atof(value);
    return 0;
}

EXPORT int mfilter_getInputCount(mfilter_store store) { return TEST_INPUTS; }

EXPORT int mfilter_setInputImage(mfilter_store store, int index, int width, int height, const void* pixels,
                                 int stride) {
    Store* s = store;
    /* The size is compared with the width and height parameters, so these must be set before an
       input is given. */
    if (index < 0 || index >= TEST_INPUTS || width != s->width || height != s->height) {
        snprintf(s->error, sizeof s->error, "bad input %d (%dx%d)", index, width, height);
        return -1;
    }
    /* Only the address is kept, so the pixels must stay valid until the last frame that uses them
       has been read. */
    s->input[index] = pixels;
    s->inputStride[index] = stride;
    return 0;
}

static uint32_t pixelAt(const Store* s, int input, int x, int y) {
    uint32_t value;
    /* The copy works for rows at any byte address, and the signed offsets allow a negative stride
       as well. */
    memcpy(&value, s->input[input] + (ptrdiff_t)y * s->inputStride[input] + (ptrdiff_t)x * 4, 4);
    return value;
}

EXPORT int mfilter_beginReadFrame(mfilter_store store, double time, const void** pixels, int* stride) {
    Store* s = store;
    /* There is one frame buffer per store, so a second begin would overwrite pixels the caller is
       still reading. It is refused until the first frame has been ended. */
    if (s->reading) {
        snprintf(s->error, sizeof s->error, "frame already begun");
        return -1;
    }
    if (!s->frame) s->frame = calloc((size_t)s->width * s->height, 4);
    if (!s->frame) return -1;
    /* A fixed weight wins over the time, and a duration of 0 gives input 0 alone. Without a
       weight, 0.52 s of 1 s gives 0.52. */
    double w = s->weight >= 0.0 ? s->weight : (s->duration > 0.0 ? time / s->duration : 0.0);
    if (w > 1.0) w = 1.0;
    for (int y = 0; y < s->height; ++y) {
        for (int x = 0; x < s->width; ++x) {
            uint32_t out = 0;
            if (TEST_INPUTS == 1) {
                /* Flipping the lower 24 bits turns each colour byte v into 255 - v, and the mask
                   leaves the top byte 0. Without an input the pixel stays 0. */
                if (s->input[0]) out = (pixelAt(s, 0, x, y) ^ 0x00FFFFFFu) & 0x00FFFFFFu;
            } else if (s->input[0] && s->input[1]) {
                uint32_t a = pixelAt(s, 0, x, y), b = pixelAt(s, 1, x, y);
                /* The shifts 0, 8 and 16 cover the three colour bytes; the top byte of a mixed
                   pixel stays 0. */
                for (int shift = 0; shift < 24; shift += 8) {
                    double c = ((a >> shift) & 255) * (1.0 - w) + ((b >> shift) & 255) * w;
                    /* Adding a half rounds to the nearest value: 255 against 0 at a weight of 0.52
                       is 122.4 and becomes 122. */
                    out |= (uint32_t)(c + 0.5) << shift;
                }
            }
            s->frame[(size_t)y * s->width + x] = out;
        }
    }
    s->reading = 1;
    *pixels = s->frame;
    *stride = s->width * 4;
    return 0;
}

EXPORT int mfilter_endReadFrame(mfilter_store store) {
    Store* s = store;
    if (!s->reading) {
        snprintf(s->error, sizeof s->error, "no frame begun");
        return -1;
    }
    s->reading = 0;
    return 0;
}

/* The text lives in the store and is overwritten by the next refusal. A success does not clear it,
   so it means something only right after a call has failed. */
EXPORT const char* mfilter_getLastError(mfilter_store store) { return ((Store*)store)->error; }

#ifndef TEST_WITHOUT_OPEN
EXPORT int mfilter_open(mfilter_store store) {
    ++((Store*)store)->opens;
    return 0;
}
#endif

/* For the tests: how often mfilter_open was called on a store. */
EXPORT int test_openCount(mfilter_store store) { return ((Store*)store)->opens; }

/* Video filter plug-ins for the reelforge engine: the nine functions a filter
 * library exports. A filter is "<name>.so" in the program's "filter" folder,
 * beside a "<name>.filter" description whose "filter" element names it.
 *
 * Call order over a filter's life: mfilter_initInfoStore; mfilter_setParam for
 * "duration", "width", "height" and the description's parameters;
 * mfilter_getInputCount and mfilter_setInputImage for each input picture;
 * mfilter_open when playback starts (again after the engine reopens it); per
 * frame mfilter_beginReadFrame then mfilter_endReadFrame; finally
 * mfilter_releaseInfoStore.
 *
 * Pixels are 32-bit words: blue, green, red and one unused byte in memory
 * order; strides are in bytes and may be negative (rows bottom-up). Every
 * function returning int answers a negative value on failure, and
 * mfilter_getLastError then describes it. */
#ifndef REELFORGE_FILTER_H
#define REELFORGE_FILTER_H

#ifdef __cplusplus
extern "C" {
#endif

/* The plug-in's own state, opaque to the engine. */
typedef void* mfilter_store;

int mfilter_initInfoStore(mfilter_store* store);
void mfilter_releaseInfoStore(mfilter_store store);
/* name and value are text; numbers are written with a '.' decimal point. */
int mfilter_setParam(mfilter_store store, const char* name, const char* value);
/* The number of input pictures the filter wants. */
int mfilter_getInputCount(mfilter_store store);
/* The picture stays valid until the frame that uses it has been read. */
int mfilter_setInputImage(mfilter_store store, int index, int width, int height, const void* pixels, int stride);
/* The frame at that time (seconds); pixels and stride stay valid until mfilter_endReadFrame. */
int mfilter_beginReadFrame(mfilter_store store, double time, const void** pixels, int* stride);
int mfilter_endReadFrame(mfilter_store store);
const char* mfilter_getLastError(mfilter_store store);
int mfilter_open(mfilter_store store);

#ifdef __cplusplus
}
#endif

#endif

/*
 * Turns the rows of one RGBA scan into another RGBA layout by looking each channel up in a table.
 * The constructor checks the formats, allocates one row buffer, builds the tables and picks a
 * worker compiled for the two pixel sizes. Moves go to the source scan and merely clear a flag;
 * the next getRowData runs the worker, and further calls on that row return the same buffer. A
 * returned row is therefore overwritten when a later one is converted. The factory tests the
 * formats before it builds a converter.
 */
#include "imaging/RGBAImageScanConverter.h"

#include <cmath>

#include "base/object/Cast.h"
#include "base/object/Error.h"
#include "base/object/Localize.h"
#include "imaging/ImageConversionError.h"

namespace peru {
namespace gui {

namespace {

// Wider source channels would need tables of more than 65536 entries.
constexpr int32_t kMaxSourceChannelBits = 16;

// Puts the first byte lowest, so bytes 0x11 0x22 give 0x2211 whatever the machine's byte order,
// and p needs no alignment. Channel offsets count bits in this value.
template <int N>
inline uint32_t readValue(const uint8_t* p) {
    if constexpr (N == 4) {
        return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
    } else if constexpr (N == 3) {
        return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16;
    } else if constexpr (N == 2) {
        return uint32_t{p[0]} | uint32_t{p[1]} << 8;
    } else {
        return p[0];
    }
}

// The mirror of readValue: the lowest byte goes first, and bits above the N bytes are dropped.
template <int N>
inline void writeValue(uint8_t* p, uint32_t value) {
    p[0] = static_cast<uint8_t>(value);
    if constexpr (N >= 2) p[1] = static_cast<uint8_t>(value >> 8);
    if constexpr (N >= 3) p[2] = static_cast<uint8_t>(value >> 16);
    if constexpr (N >= 4) p[3] = static_cast<uint8_t>(value >> 24);
}

// Both pixel sizes are template arguments, so the loop holds no test of them. The map is copied to
// locals because a write through a byte pointer may alias it, which would force a reload for each
// pixel.
template <int S, int D>
void convertPixels(const uint8_t* in, uint8_t* out, int32_t count,
                   const CRGBAImageScanConverter::SChannelMap& map) {
    const uint32_t* t0 = map.tables[0];
    const uint32_t* t1 = map.tables[1];
    const uint32_t* t2 = map.tables[2];
    const uint32_t* t3 = map.tables[3];
    const uint32_t so0 = map.sourceOffsets[0], so1 = map.sourceOffsets[1];
    const uint32_t so2 = map.sourceOffsets[2], so3 = map.sourceOffsets[3];
    const uint32_t sm0 = map.sourceMasks[0], sm1 = map.sourceMasks[1];
    const uint32_t sm2 = map.sourceMasks[2], sm3 = map.sourceMasks[3];
    const uint32_t do0 = map.destinationOffsets[0], do1 = map.destinationOffsets[1];
    const uint32_t do2 = map.destinationOffsets[2], do3 = map.destinationOffsets[3];
    for (int32_t i = 0; i < count; ++i, in += S, out += D) {
        uint32_t value = readValue<S>(in);
        // With a 5-bit channel at offset 11, the value 0xF800 gives index 31; the entry found
        // there is shifted to the channel's place in the destination.
        uint32_t result = t0[(value >> so0) & sm0] << do0 | t1[(value >> so1) & sm1] << do1 |
                          t2[(value >> so2) & sm2] << do2 | t3[(value >> so3) & sm3] << do3;
        writeValue<D>(out, result);
    }
}

// Together with the overload below, turns two run-time sizes into template arguments, one switch
// for each. A row then costs one indirect call instead of a choice per pixel.
template <int S>
CRGBAImageScanConverter::RowWorker pickWorker(int32_t destinationBytes) {
    switch (destinationBytes) {
        case 4: return &convertPixels<S, 4>;
        case 3: return &convertPixels<S, 3>;
        case 2: return &convertPixels<S, 2>;
        default: return &convertPixels<S, 1>;
    }
}

CRGBAImageScanConverter::RowWorker pickWorker(int32_t sourceBytes, int32_t destinationBytes) {
    switch (sourceBytes) {
        case 4: return pickWorker<4>(destinationBytes);
        case 3: return pickWorker<3>(destinationBytes);
        case 2: return pickWorker<2>(destinationBytes);
        default: return pickWorker<1>(destinationBytes);
    }
}

[[noreturn]] void throwBadArgument(const char* argument) {
    throw CInvalidArgError(String(argument), String("CRGBAImageScanConverter"), nullptr,
                           &typeid(CRGBAImageScanConverter));
}

}  // namespace

// Only the source's channel widths are limited, because tables are indexed by source values; a
// wider destination channel merely means larger entries.
bool CRGBAImageScanConverter::canConvert(const IRGBAPixelFormat& source, const IRGBAPixelFormat& destination) {
    if (source.getBitsPerPixel() < 1 || destination.getBitsPerPixel() < 1) return false;
    for (int32_t i = 0; i < 4; ++i) {
        if (source.getChannelBits(i) > kMaxSourceChannelBits) return false;
    }
    return true;
}

CRGBAImageScanConverter::CRGBAImageScanConverter(IImageScan* source, const IRGBAPixelFormat& format)
    : m_pSource(source), m_pFormat(makeObject<CRGBAPixelFormat>(format)) {
    if (!source) throwBadArgument("source");
    P<IPixelFormat> sourcePixelFormat = source->getPixelFormat();
    const IRGBAPixelFormat* sourceFormat = cast<IRGBAPixelFormat>(sourcePixelFormat);
    if (!sourceFormat) throw CCastError(nullptr, typeid(IRGBAPixelFormat));
    if (!canConvert(*sourceFormat, *m_pFormat)) throwBadArgument("format");

    // Rounds up to whole bytes: 15 bits take (15 + 7) / 8 = 2.
    m_nSourceBytesPerPixel = (sourceFormat->getBitsPerPixel() + 7) / 8;
    m_nDestinationBytesPerPixel = m_pFormat->getBytesPerPixel();
    m_nPixelCount = source->getRect().width;
    if (m_nPixelCount < 0) m_nPixelCount = 0;
    // Every row is read whole: a source that hands out less would be overrun.
    if (int64_t{source->getRowSize(0)} < int64_t{m_nPixelCount} * m_nSourceBytesPerPixel) {
        throwBadArgument("source");
    }
    m_nRowSize = m_nDestinationBytesPerPixel * m_nPixelCount;

    // The destructor does not run when a constructor throws, so the handler has to free whatever
    // was allocated so far. Entries still null are harmless to delete[].
    try {
        // With no pixels in a row the buffer stays null, and getRowData returns that null.
        if (m_nRowSize >= 1) m_pRow = new uint8_t[static_cast<size_t>(m_nRowSize)];
        const bool sourceHasAlpha = sourceFormat->getAlphaBits() > 0;
        for (int32_t i = 0; i < 4; ++i) {
            const int32_t sourceBits = sourceFormat->getChannelBits(i);
            const int32_t destinationBits = m_pFormat->getChannelBits(i);
            m_map.sourceOffsets[i] = static_cast<uint32_t>(sourceFormat->getChannelOffset(i));
            // A channel of 5 bits gets mask 31. An absent one gets mask 0, so it reads entry 0 for
            // any pixel.
            m_map.sourceMasks[i] = static_cast<uint32_t>((uint64_t{1} << sourceBits) - 1);
            m_map.destinationOffsets[i] = static_cast<uint32_t>(m_pFormat->getChannelOffset(i));
            m_map.tables[i] = nullptr;
            // A source without alpha counts as opaque. This table must not be borrowed from
            // another absent channel, whose single entry is 0 and would make the result
            // transparent.
            const bool opaqueFill = i == kAlpha && !sourceHasAlpha;
            if (!opaqueFill) {
                // A table depends only on the two widths, so an earlier channel with the same pair
                // can lend its own. From 8-8-8 to 5-6-5, the two channels going to 5 bits share
                // one table. The borrower's slot in m_pOwnedTables stays null, so the table is
                // freed once.
                for (int32_t j = i - 1; j >= 0; --j) {
                    if (sourceFormat->getChannelBits(j) == sourceBits &&
                        m_pFormat->getChannelBits(j) == destinationBits) {
                        m_map.tables[i] = m_map.tables[j];
                        break;
                    }
                }
            }
            if (m_map.tables[i]) continue;
            const uint64_t sourceMax = (uint64_t{1} << sourceBits) - 1;
            const uint64_t destinationMax = (uint64_t{1} << destinationBits) - 1;
            auto* table = new uint32_t[sourceMax + 1];
            // Recorded at once, so that the handler can free it if the allocation for a later
            // channel fails.
            m_pOwnedTables[i] = table;
            m_map.tables[i] = table;
            if (opaqueFill) {
                // The mask is 0, so the one entry is always the one read.
                table[0] = static_cast<uint32_t>(destinationMax);
            } else if (sourceMax == 0 || destinationMax == 0) {
                // A channel absent on either side adds nothing to the result.
                for (uint64_t v = 0; v <= sourceMax; ++v) table[v] = 0;
            } else {
                // Scales maximum to maximum and truncates: from 8 to 5 bits the factor is 31 /
                // 255, so 128 gives 15.56 and is stored as 15. The clamp keeps an entry within the
                // channel's bits, since after the shift a larger one would spill into its
                // neighbour.
                const double factor = static_cast<double>(destinationMax) / static_cast<double>(sourceMax);
                for (uint64_t v = 0; v <= sourceMax; ++v) {
                    auto entry = static_cast<uint64_t>(static_cast<double>(v) * factor);
                    table[v] = static_cast<uint32_t>(entry > destinationMax ? destinationMax : entry);
                }
            }
        }
    } catch (...) {
        for (uint32_t* table : m_pOwnedTables) delete[] table;
        delete[] m_pRow;
        throw;
    }
    m_pWorker = pickWorker(m_nSourceBytesPerPixel, m_nDestinationBytesPerPixel);
}

CRGBAImageScanConverter::~CRGBAImageScanConverter() {
    for (uint32_t* table : m_pOwnedTables) delete[] table;
    delete[] m_pRow;
}

P<IPixelFormat> CRGBAImageScanConverter::getPixelFormat() const { return P<IPixelFormat>(m_pFormat.get()); }

void CRGBAImageScanConverter::convertRow() {
    const uint8_t* in = m_pSource->getRowData(0);
    if (in && m_pRow) m_pWorker(in, m_pRow, m_nPixelCount, m_map);
    // Set even when there was nothing to convert, so the source is asked for its data once per
    // row.
    m_bConverted = true;
}

uint8_t* CRGBAImageScanConverter::getRowData(int32_t plane) {
    if (plane != 0) throw CInvalidArgError(String(), String(), this);
    // Before the first row the buffer holds no pixels yet, so the caller gets null rather than its
    // contents.
    if (m_pSource->getRowIndex() < 0) return nullptr;
    if (!m_bConverted) convertRow();
    return m_pRow;
}

int32_t CRGBAImageScanConverter::getRowSize(int32_t plane) const {
    if (plane != 0) throw CInvalidArgError(String(), String(), this);
    return m_nRowSize;
}

bool CRGBAImageScanConverter::nextRow() {
    bool moved = m_pSource->nextRow();
    // When the source refuses to move, the current row stays the same and its converted pixels are
    // kept.
    if (moved) m_bConverted = false;
    return moved;
}

int32_t CRGBAImageScanConverter::skipRows(int32_t count) {
    int32_t moved = m_pSource->skipRows(count);
    if (moved > 0) m_bConverted = false;
    return moved;
}

int32_t CRGBAImageScanConverter::rewind() {
    int32_t moved = m_pSource->rewind();
    m_bConverted = false;
    return moved;
}

// Null means the pair of formats, or a null source, is not taken. A source whose rows are too
// short passes these tests and still raises from the converter's constructor.
P<IImageScan> CRGBAImageScanConverterFactory::tryCreateConverter(IImageScan* source, const IPixelFormat* format) {
    if (!source) return nullptr;
    const IRGBAPixelFormat* destination = tryCast<const IRGBAPixelFormat>(format);
    P<IPixelFormat> sourcePixelFormat = source->getPixelFormat();
    const IRGBAPixelFormat* sourceFormat = tryCast<IRGBAPixelFormat>(sourcePixelFormat);
    if (!destination || !sourceFormat || !CRGBAImageScanConverter::canConvert(*sourceFormat, *destination)) {
        return nullptr;
    }
    return makeObject<CRGBAImageScanConverter>(source, *destination);
}

P<IImageScan> CRGBAImageScanConverterFactory::createConverter(IImageScan* source, const IPixelFormat* format) {
    if (P<IImageScan> converter = tryCreateConverter(source, format)) return converter;
    // A null source also ends up here, so its format is fetched only when there is one.
    P<IPixelFormat> sourceFormat = source ? source->getPixelFormat() : nullptr;
    throw CImageConversionError(
        localize(String("peru.gui.CRGBAImageScanConverter.CannotConvert"),
                 String("Cannot convert from '%SOURCE%' to '%DEST%'."))
            .replace(String("%SOURCE%"), describePixelFormat(sourceFormat.get()))
            .replace(String("%DEST%"), describePixelFormat(format)));
}

}  // namespace gui
}  // namespace peru

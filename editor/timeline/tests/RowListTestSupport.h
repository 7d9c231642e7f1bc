// Rows and items for the row list's tests: a row of items made from
// (start, end) pairs, and item contexts placed at a pixel.
#pragma once

#include <initializer_list>
#include <utility>
#include <vector>

#include "editor/timeline/DynamicRowListBoxRow.h"

namespace rowlist_test {

using ItemP = peru::P<med::CDynamicRowListBoxRowItem>;
using RowP = peru::P<med::CDynamicRowListBoxRowImpl>;

inline RowP makeRow(std::initializer_list<std::pair<double, double>> spans, int height = 50) {
    RowP row = peru::makeObject<med::CDynamicRowListBoxRowImpl>();
    row->setHeight(height);
    for (const auto& [start, end] : spans)
        row->addItem(peru::makeObject<med::CDynamicRowListBoxRowItem>(row.get(), start, end));
    return row;
}

// An item-relative context: time 0 at pixel x = left, zoom pixels a second.
inline med::SRowPaintContext itemContext(double zoom, double left, double top = 0.0) {
    med::SRowPaintContext context;
    context.matrix = graphics::makeScaleMatrix(zoom, 1.0);
    context.matrix.m[12] = left;
    context.matrix.m[13] = top;
    return context;
}

inline std::vector<int> indicesOf(const med::CDynamicRowListBoxRowImpl& row, const std::vector<ItemP>& items) {
    std::vector<int> order;
    for (int i = 0; i < row.getItemCount(); ++i)
        for (size_t k = 0; k < items.size(); ++k)
            if (row.getItem(i) == items[k]) order.push_back(int(k));
    return order;
}

}  // namespace rowlist_test

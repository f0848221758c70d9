// A list's or tree's hint (the count of what it holds) shown wherever the
// mouse rests on it. A view answers the help request over its items itself,
// from the items' own tips, which ours do not have, so its own hint would
// show only over the empty space below the last item.
#pragma once

class QAbstractItemView;

namespace quiva::gui {

// From now on the view's tool tip shows over its items too; with no tool tip
// set, the view answers as before.
void ShowHintOverItems(QAbstractItemView& view);

}  // namespace quiva::gui

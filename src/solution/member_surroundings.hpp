// The figure of one member of a large frame: the member with the part of the
// frame around it, as a textbook draws a detail of a large structure.  The
// whole of a large frame drawn for each of its members would make every
// figure cost as much as the frame, and the document as much as its square;
// the member itself would be lost among the others.
//
//   const schema::FigureScene whole = ctx.scene({.reactions = …, .dims = false});
//   const MemberSurroundings parts(whole);
//   schema::FigureScene s = parts.around("M12");  // M12 and its neighbours
//
// The joints shown are those in the box of the joints within reach of the
// member (its own length, or the longest member at its ends, whichever is
// longer), at most MemberSurroundings::MOST_JOINTS of the nearest; the
// members shown are those with both ends among them, with their loads, and
// the supports and reactions of those joints.  The rest of the structure
// inside the figure's window (the box of those joints, grown by 0.4 of the
// reach) is cut at the window's edge and given under
// scene_keys::SURROUNDINGS, to be drawn as light lines, so that the reader
// sees where the frame goes on.  Everything is read from the whole scene:
// its records are copied, not rebuilt.  Made once, then read from any
// thread; the cost of one scene does not grow with the structure.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "solution/schema.hpp"

namespace solution::scenes {

class MemberSurroundings {
public:
    // The most joints a figure shows.
    static constexpr std::size_t MOST_JOINTS = 48;

    // `whole`: a scene of the whole structure (nodes, members, supports,
    // loads, reactions; its other entries are kept as they are).
    explicit MemberSurroundings(const schema::FigureScene& whole);

    // The scene of the figure of the member keyed `member`: the whole
    // scene's entries in their order, with the nodes, members, supports,
    // loads and reactions of the part shown, then the surroundings.
    // core::KeyError for a member the scene does not have.
    schema::FigureScene around(const std::string& member) const;

private:
    struct Data;
    std::shared_ptr<const Data> data_;
};

}  // namespace solution::scenes

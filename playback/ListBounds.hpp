#pragma once
#include <cstddef>
#include <cstdio>
#include <vector>

// What a screen keeps of a list from a server reply: no more than it can
// ever show. A longer list is cut, and the cut is logged, so a reply of a
// hundred thousand records costs a page of them, not a view or a record
// each.
class ListBounds {
public:
    template <class T>
    static void cut(std::vector<T>& list, std::size_t limit, const char* what) {
        if (list.size() <= limit) return;
        std::fprintf(stderr, "%s: keeping %zu of %zu\n", what, limit, list.size());
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(limit), list.end());
        list.shrink_to_fit();
    }
};

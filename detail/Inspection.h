#ifndef MD_DETAIL_INSPECTION_H
#define MD_DETAIL_INSPECTION_H

// The back room as mdevent check sees it, through one door: the check tells whether this library reads
// a file as it was written, so it opens the file as the file layer does (OpenForReading), compares the
// file's class descriptions with those of the classes the library stores (kStoredClasses, with their
// exact titles), and counts the compressed blocks of its records as the record check walks them
// (DescribeBlocks). Nothing else outside the library and its tests includes a detail/ header. Not
// installed.

#include "detail/FormatCheck.h"
#include "detail/Opening.h"
#include "detail/StoredClasses.h"

#endif

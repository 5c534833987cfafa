#pragma once

class QTableView;

// The device tables' header: fixed height, sections the user can click to
// sort (ascending on a new section, reversed on the same one) and drag wider,
// the last section stretched.
void makeSortableHeader(QTableView *table);

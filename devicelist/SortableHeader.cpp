#include "devicelist/SortableHeader.h"

#include <QHeaderView>
#include <QTableView>

void makeSortableHeader(QTableView *table)
{
    QHeaderView *header = table->horizontalHeader();
    header->setFixedHeight(32);
    header->setHighlightSections(false);
    header->setStretchLastSection(true);
    header->setSortIndicatorShown(true);
    header->setSectionsClickable(true);
    header->setSectionResizeMode(QHeaderView::Interactive);
    // The header has already turned its indicator by the time it reports the
    // click: ascending on a new section, reversed on the same one.
    QObject::connect(header, &QHeaderView::sectionClicked, table,
                     [table, header](int column) { table->sortByColumn(column, header->sortIndicatorOrder()); });
}

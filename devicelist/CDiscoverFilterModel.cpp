#include "devicelist/CDiscoverFilterModel.h"

#include "base/DottedIPv4.h"

namespace {
// Columns from "Version" on hold texts that may look like addresses (a
// version 1.2.3.4) but must sort as text.
constexpr int kFirstTextOnlyColumn = 10;
} // namespace

CDiscoverFilterModel::CDiscoverFilterModel(QObject *parent)
    : QSortFilterProxyModel(parent)
{
}

CDiscoverFilterModel::~CDiscoverFilterModel() = default;

bool CDiscoverFilterModel::filterAcceptsRow(int, const QModelIndex &) const
{
    // The device class chooses what a scan looks for, never what is shown.
    return true;
}

bool CDiscoverFilterModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    if (left.column() < kFirstTextOnlyColumn) {
        // Numbers only when both cells are whole addresses. Mixed pairs are
        // ordered by kind (other texts, empty cells among them, before
        // addresses) rather than by text: comparing them as text while
        // address pairs compare as numbers would let a < b < c < a happen,
        // and the sort would then depend on the order it meets the rows in.
        DottedIPv4::Octets l, r;
        const bool leftIsAddress = DottedIPv4::parse(left.data(sortRole()).toString(), &l);
        const bool rightIsAddress = DottedIPv4::parse(right.data(sortRole()).toString(), &r);
        if (leftIsAddress && rightIsAddress)
            return l < r;
        if (leftIsAddress != rightIsAddress)
            return rightIsAddress;
    }
    return QSortFilterProxyModel::lessThan(left, right);
}

#pragma once

#include <QSortFilterProxyModel>

// Sort proxy of the device list: shows every row and orders address columns
// by their numbers, so that 10.0.0.2 comes before 10.0.0.10.
class CDiscoverFilterModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit CDiscoverFilterModel(QObject *parent = nullptr);
    ~CDiscoverFilterModel() override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;
};

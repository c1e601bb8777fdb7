/*
 * Adapts a read-only QTableWidget with hidden headers to a grid interface of row and column
 * counts, text cells and per-column widths and alignments, with sizes converted with twips(). Each
 * column keeps an alignment that is applied to a cell when it is created and to existing cells
 * when the alignment changes. setCols must size a column before setTextMatrix or setColAlignment
 * use it, because both index the alignment list with at().
 */
#include "app/GridControl.h"

#include "app/Twips.h"

#include <QHeaderView>

GridControl::GridControl(QWidget *parent) : QTableWidget(parent) {
    horizontalHeader()->hide();
    verticalHeader()->hide();
    // Row heights are designed in twips; the header's font-based minimum would override them.
    verticalHeader()->setMinimumSectionSize(1);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void GridControl::setCols(int cols) {
    setColumnCount(cols);
    // Resizing keeps the alignments of the columns already there; only added columns start aligned
    // left.
    columnAlignment.resize(size_t(cols), Qt::AlignLeft | Qt::AlignVCenter);
}

QString GridControl::TextMatrix(int row, int col) const {
    const QTableWidgetItem *cell = item(row, col);
    // A cell never written reads as an empty string.
    return cell ? cell->text() : QString();
}

void GridControl::setTextMatrix(int row, int col, const QString &text) {
    QTableWidgetItem *cell = item(row, col);
    // Cells are created on first write and take the column's current alignment; at() throws
    // std::out_of_range for a column past setCols.
    if (!cell) {
        cell = new QTableWidgetItem;
        cell->setTextAlignment(columnAlignment.at(size_t(col)));
        setItem(row, col, cell);
    }
    cell->setText(text);
}

void GridControl::setColWidth(int col, int size) {
    setColumnWidth(col, twips(size));
}

void GridControl::setColAlignment(int col, int alignment) {
    const Qt::Alignment chosen =
        alignment == 4 ? Qt::AlignCenter : Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter);
    columnAlignment.at(size_t(col)) = chosen;
    // setColAlignment(2, 4) centres every existing cell in column 2, and later cells follow the
    // stored alignment.
    for (int row = 0; row < rowCount(); ++row)
        if (QTableWidgetItem *cell = item(row, col))
            cell->setTextAlignment(chosen);
}

void GridControl::setRowHeightTwips(int row, int size) {
    setRowHeight(row, twips(size));
}

void GridControl::setTwipsGeometry(int left, int top, int width, int height) {
    setGeometry(twips(left), twips(top), twips(width), twips(height));
}

// The "Save" marks of a page's parameter tree: the names of the features
// whose box the page's last tree had ticked. The tree is rebuilt on every
// refresh of the pages and emptied while its device is closed, and a rebuilt
// tree ticks only what the device's configuration loaded; the page remembers
// its marks here and ticks them again, so that applying the page after a
// rebuild does not drop the features the user chose to keep.
#ifndef VNFGGUI_VIEWS_SAVEMARKS_H
#define VNFGGUI_VIEWS_SAVEMARKS_H

#include <QSet>
#include <QString>

class QtProperty;
class QtVariantPropertyManager;

class SaveMarks {
public:
    // With boxedOnly, only features the tree shows a "Save" box for count;
    // without, every feature marked (a written selector too).
    explicit SaveMarks(bool boxedOnly = true) : m_boxedOnly(boxedOnly) {}

    // Reads the ticked boxes of the tree; a tree without features (its
    // device closed or absent) leaves the last marks remembered.
    void Remember(const QtVariantPropertyManager* manager);
    // Ticks the remembered features again in a rebuilt tree.
    void Restore(QtVariantPropertyManager* manager) const;
    const QSet<QString>& names() const { return m_names; }

private:
    bool Counts(const QtProperty* property) const;

    bool m_boxedOnly;
    QSet<QString> m_names;
};

#endif

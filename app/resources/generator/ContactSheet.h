#pragma once

#include <QImage>
#include <QString>
#include <QVector>

// A labelled overview of the pictures of one folder, for people to look at:
// every picture at its own size (large ones scaled down, said so) on a
// checkerboard that shows transparency, with its name and size under it.
class ContactSheet
{
public:
    ContactSheet(const QString& title, const QString& fontFamily);
    void add(const QString& name, const QImage& picture);
    int count() const { return m_items.size(); }
    QImage render() const;

private:
    struct Item
    {
        QString name;
        QImage picture;
    };
    QString m_title;
    QString m_family;
    QVector<Item> m_items;
};

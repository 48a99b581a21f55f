#pragma once
// A workspace that records the addresses it is asked to open instead of
// handing them to a browser.
#include "platform/system/Workspace.h"

#include <QList>
#include <QUrl>

class RecordingWorkspace : public Workspace {
public:
    bool openURL(const QUrl& url) override {
        opened << url;
        return true;
    }
    QList<QUrl> opened;
};

import QtQuick
import Velmora.Views

// The entries of the communication log (rows: LogEntry), oldest at the top. It scrolls both
// ways and does not follow new entries by itself.
ListView {
    id: logList

    required property StringListModel messages
    // The entry picked by the user; follows its entry when older ones are dropped.
    property int selectedRow: -1
    property real widestEntry: 0

    function noteEntryWidth(width: real) {
        widestEntry = Math.max(widestEntry, width)
    }

    objectName: "LogList"
    clip: true
    model: messages
    boundsBehavior: Flickable.StopAtBounds
    // Once the log is full every new line drops the top one and a row scrolls
    // into view: reusing rows spares building a delegate for each line.
    reuseItems: true
    flickableDirection: Flickable.AutoFlickIfNeeded
    contentWidth: Math.max(width, widestEntry)
    currentIndex: -1

    Connections {
        target: logList.messages
        function onRowsRemoved(parent, first, last) {
            const removed = last - first + 1
            if (logList.selectedRow > last)
                logList.selectedRow -= removed
            else if (logList.selectedRow >= first)
                logList.selectedRow = -1
            // The model's count: the list's own follows at its next layout.
            if (logList.messages.count === 0)
                logList.widestEntry = 0
        }
        function onModelReset() {
            logList.selectedRow = -1
            logList.widestEntry = 0
        }
    }
}

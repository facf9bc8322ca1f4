pragma Singleton
import QtQml

// QML has no two-way binding. A control's edit goes to the view-model, then the control binds to
// the view-model again, so a value the view-model refuses or resets (a failed connect, auto-read
// switched off by a disconnect) shows on screen.
QtObject {
    // write() hands the edit to the view-model; read() is what the control shows from then on.
    function commit(control: QtObject, property: string, write: var, read: var) {
        write()
        control[property] = Qt.binding(read)
    }
}

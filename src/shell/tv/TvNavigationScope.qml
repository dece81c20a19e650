import QtQuick

// Hands the TV shell's page selection down to its pages: a page calls
// TvFocus.selectTvPage(item, index) with any of its items, which finds the
// nearest scope. `selectTvPage` changes only when the shell is rebuilt.
FocusScope {
    readonly property bool tvNavigationScope: true
    property var selectTvPage: null
}

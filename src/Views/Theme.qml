pragma Singleton
import QtQuick

// Every colour, font size and spacing of the views, each named after what it is for. The
// palette holds each colour once; the views read only the roles below it.
QtObject {
    id: theme

    // Palette.
    readonly property color blue: "#FF2196F3"
    readonly property color blueDark: "#FF1976D2"
    readonly property color blueLight: "#FFE3F2FD"
    readonly property color green: "#FF4CAF50"
    readonly property color greenDark: "#FF2E7D32"
    readonly property color greenLight: "#FFE8F5E9"
    readonly property color deepOrange: "#FFFF5722"
    readonly property color deepOrangeDark: "#FFD84315"
    readonly property color deepOrangeLight: "#FFFBE9E7"
    readonly property color orange: "#FFFF9800"
    readonly property color orangeDark: "#FFF57C00"
    readonly property color amberLight: "#FFFFF8E1"
    readonly property color purple: "#FF9C27B0"
    readonly property color purpleDark: "#FF7B1FA2"
    readonly property color purpleLight: "#FFF3E5F5"
    readonly property color purpleFaint: "#FFF9F5FF"
    readonly property color blueGrey: "#FF607D8B"
    readonly property color blueGreyDark: "#FF455A64"
    readonly property color blueGreyMedium: "#FF78909C"
    readonly property color blueGreyLight: "#FFECEFF1"
    readonly property color grey: "#FF808080"
    readonly property color greyMedium: "#FF9E9E9E"
    readonly property color greyText: "#FF666666"
    readonly property color greyHint: "#FF999999"
    readonly property color greyLine: "#FFCCCCCC"
    readonly property color greyFill: "#FFF5F5F5"
    readonly property color greyBar: "#FFF0F0F0"
    readonly property color greyFaint: "#FFFAFAFA"
    readonly property color white: "#FFFFFFFF"
    readonly property color transparent: "transparent"

    // Colours shared across the windows.
    readonly property color noFill: transparent
    readonly property color buttonText: white
    readonly property color primaryButton: blue
    readonly property color mutedText: greyText
    readonly property color humidityValue: green
    readonly property color temperatureValue: deepOrange

    // Main window frame: connection bar, log column, status bar.
    readonly property color regionOutline: grey
    readonly property color logFill: greyFill
    readonly property color logOutline: greyLine
    readonly property color statusBarFill: greyBar
    readonly property color statusBarLine: greyLine

    // Data tab.
    readonly property CardColors realtimeCard: CardColors {
        outline: theme.blue; fill: theme.blueLight; title: theme.blueDark
    }
    readonly property color readSensorButton: blue
    readonly property CardColors autoReadCard: CardColors {
        outline: theme.greyMedium; fill: theme.greyFaint
    }
    readonly property color openChartButton: purple

    // Calibration tab.
    readonly property CardColors humidityCalibrationCard: CardColors {
        outline: theme.green; fill: theme.greenLight; title: theme.greenDark; accent: theme.green
    }
    readonly property CardColors temperatureCalibrationCard: CardColors {
        outline: theme.deepOrange; fill: theme.deepOrangeLight; title: theme.deepOrangeDark; accent: theme.deepOrange
    }

    // Configuration tab: the accent of the current configuration is its values' colour, that of
    // the device information its values' colour beside its button's.
    readonly property CardColors currentConfigCard: CardColors {
        outline: theme.purple; fill: theme.purpleFaint; title: theme.purple; accent: theme.purple
    }
    readonly property CardColors deviceAddressCard: CardColors {
        outline: theme.blue; fill: theme.blueLight; title: theme.blueDark; accent: theme.blue
    }
    readonly property CardColors baudRateCard: CardColors {
        outline: theme.green; fill: theme.greenLight; title: theme.greenDark; accent: theme.green
    }
    readonly property CardColors parityCard: CardColors {
        outline: theme.orange; fill: theme.amberLight; title: theme.orangeDark; accent: theme.orange
    }
    readonly property CardColors stopBitsCard: CardColors {
        outline: theme.purple; fill: theme.purpleLight; title: theme.purpleDark; accent: theme.purple
    }
    readonly property CardColors deviceInfoCard: CardColors {
        outline: theme.blueGrey; fill: theme.blueGreyLight; title: theme.blueGreyDark; accent: theme.blueGrey
    }
    readonly property color deviceInfoValue: blueGreyDark
    readonly property color deviceInfoHint: blueGreyMedium

    // Serial-settings dialog.
    readonly property color previewFill: greyFill
    readonly property color previewOutline: greyLine

    // Chart window.
    readonly property color chartBarFill: greyFill
    readonly property color chartPanelFill: white
    readonly property color sampleCountValue: blue
    readonly property CardColors humidityChart: CardColors {
        outline: theme.green; title: theme.greenDark
    }
    readonly property CardColors temperatureChart: CardColors {
        outline: theme.deepOrange; title: theme.deepOrangeDark
    }
    readonly property color statusSeparator: greyLine
    readonly property color exportStatus: green
    readonly property color usageHint: greyHint

    // Font sizes, in pixels.
    readonly property int fontHint: 10
    readonly property int fontNote: 11
    readonly property int fontSmall: 12
    readonly property int fontCompact: 13
    readonly property int fontBody: 14
    readonly property int fontEmphasis: 15
    readonly property int fontLarge: 16
    readonly property int fontCardTitle: 17
    readonly property int fontHeading: 18
    readonly property int fontReading: 28

    // Spacings, paddings and corner radii, in pixels.
    // Windows and their bars.
    readonly property int windowMargin: 10
    readonly property int dialogMargin: 20
    readonly property int regionGap: 10
    readonly property int barPadding: 10
    readonly property int barSpacing: 10
    readonly property int frameRadius: 5
    readonly property int labelGap: 10
    readonly property int switchGap: 15
    readonly property int statusBarHorizontalPadding: 10
    readonly property int statusBarVerticalPadding: 5
    // Tabs, cards and the rows in them.
    readonly property int tabHeaderHorizontalPadding: 12
    readonly property int tabHeaderVerticalPadding: 6
    readonly property int tabPageMargin: 10
    readonly property int pageSpacing: 15
    readonly property int configPageSpacing: 12
    readonly property int cardPadding: 15
    readonly property int compactCardPadding: 12
    readonly property int cardSpacing: 12
    readonly property int cardRadius: 8
    readonly property int cardBorder: 2
    readonly property int configCardPadding: 10
    readonly property int configCardSpacing: 8
    readonly property int configCardRadius: 6
    readonly property int rowSpacing: 10
    readonly property int rowGap: 15
    readonly property int noteGap: 5
    readonly property int configLabelGap: 3
    readonly property int configPairGap: 12
    readonly property int infoRowGap: 8
    // Communication log.
    readonly property int logRadius: 3
    readonly property int logEntryHorizontalPadding: 12
    readonly property int logEntryTopPadding: 9
    readonly property int logEntryBottomPadding: 12
    // Chart window.
    readonly property int summarySpacing: 20
    readonly property int pairSpacing: 5
    readonly property int chartRadius: 6
    readonly property int chartGap: 5
    readonly property int chartMargin: 5
    readonly property int chartTitleLeftMargin: 10
    readonly property int chartTitleTopMargin: 8
    // What the value axis and the plot's margins take of a chart's width: the rest is the width
    // the time labels are spread over.
    readonly property int timeAxisInset: 64
    // The margin the chart kit lays each of its texts out with, on every side.
    readonly property real chartTextMargin: 0.5
}

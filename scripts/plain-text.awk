# Every Text and Label names its textFormat; a control that draws its text through the style
# (Button, ItemDelegate, ToolTip, ...) draws it with its own contentItem, a ComboBox its list with its
# own delegate, a Dialog with a title its own header;
# an attached ToolTip (shared, drawn by the style) shows only a literal or a text marked
# "// fixed text", anything else a PlainToolTip. All of these would draw markup as rich text.
FNR == 1 { depth = 0 }
{
    line = $0
    gsub(/"([^"\\]|\\.)*"/, "\"\"", line)
    fixed = line ~ /\/\/ fixed text/
    sub(/\/\/.*/, "", line)
    if (line ~ /ToolTip\.text[ \t]*:/ && line !~ /ToolTip\.text[ \t]*:[ \t]*""[ \t;}]*$/ && !fixed) {
        print FILENAME ":" FNR ": an attached ToolTip with a computed text; use PlainToolTip (the attached one draws rich text)"
        bad = 1
    }
    n = length(line)
    for (i = 1; i <= n; i++) {
        c = substr(line, i, 1)
        if (c == "{") {
            depth++
            kind[depth] = ""
            pre = substr(line, 1, i - 1)
            if (pre ~ /(^|[^.A-Za-z0-9_])(Text|Label)[ \t]*$/)
                kind[depth] = "text"
            else if (pre ~ /(^|[^.A-Za-z0-9_])(Button|ToolButton|TabButton|RoundButton|DelayButton|ItemDelegate|MenuItem|CheckBox|CheckDelegate|RadioButton|RadioDelegate|Switch|SwitchDelegate|SwipeDelegate)[ \t]*$/)
                kind[depth] = "button"
            else if (pre ~ /(^|[^.A-Za-z0-9_])ComboBox[ \t]*$/)
                kind[depth] = "combo"
            else if (pre ~ /(^|[^.A-Za-z0-9_])ToolTip[ \t]*$/)
                kind[depth] = "tip"
            else if (pre ~ /(^|[^.A-Za-z0-9_])Dialog[ \t]*$/)
                kind[depth] = "dialog"
            start[depth] = FNR
            seen[depth] = ""
        } else if (c == "}") {
            if (kind[depth] == "text" && seen[depth] !~ /F/) {
                print FILENAME ":" start[depth] ": a Text or Label without a textFormat"
                bad = 1
            } else if (kind[depth] ~ /button|tip/ && seen[depth] ~ /T/ && seen[depth] !~ /C/) {
                print FILENAME ":" start[depth] ": a control with a text and the style's contentItem (rich text)"
                bad = 1
            } else if (kind[depth] == "dialog" && seen[depth] ~ /L/ && seen[depth] !~ /H/) {
                print FILENAME ":" start[depth] ": a Dialog with a title and the style's header (rich text)"
                bad = 1
            } else if (kind[depth] == "combo" && seen[depth] !~ /D/) {
                print FILENAME ":" start[depth] ": a ComboBox with the style's delegate (rich text)"
                bad = 1
            }
            if (depth > 0)
                depth--
        } else if (kind[depth] != "" && substr(line, i - 1, 1) !~ /[A-Za-z0-9_.]/) {
            rest = substr(line, i)
            if (rest ~ /^textFormat[ \t]*:/) seen[depth] = seen[depth] "F"
            else if (rest ~ /^text[ \t]*:/) seen[depth] = seen[depth] "T"
            else if (rest ~ /^contentItem[ \t]*:/) seen[depth] = seen[depth] "C"
            else if (rest ~ /^delegate[ \t]*:/) seen[depth] = seen[depth] "D"
            else if (rest ~ /^title[ \t]*:/) seen[depth] = seen[depth] "L"
            else if (rest ~ /^header[ \t]*:/) seen[depth] = seen[depth] "H"
        }
    }
}
END { exit bad }

#!/bin/sh
# A stand-in MCP server for the tests. $1 is a folder holding `replies`. The server writes its pid
# to `pid`, appends every line it reads to `received`, and answers each request (a line with an
# "id") with the next lines of `replies`, up to a line "---". Lines starting with "@" act:
#   @exit     exit at once
#   @hang     stop reading and answering, and wait
#   @orphan   leave a child behind that holds stdout open, then exit
dir=$1
echo $$ > "$dir/pid.tmp" && mv "$dir/pid.tmp" "$dir/pid"
exec 3< "$dir/replies"
while IFS= read -r line || [ -n "$line" ]; do
    printf '%s\n' "$line" >> "$dir/received"
    case $line in
        *'"id":'*) ;;
        *) continue ;;
    esac
    while IFS= read -r reply <&3; do
        case $reply in
            ---) break ;;
            @exit) exit 0 ;;
            @hang) exec sleep 600 ;;
            @orphan)
                sleep 600 &
                exit 0
                ;;
            *) printf '%s\n' "$reply" ;;
        esac
    done
done

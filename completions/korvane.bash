# bash completion for korvane                              -*- shell-script -*-
# Its commands and options are those of app/cli/command_line_table.cpp;
# tests/app/cli/command_line_table_test.cpp fails when one is missing here or
# one here is not there.

# The buttons of press, as the program itself lists them in its help.
_korvane_buttons()
{
    "$1" --help 2>/dev/null | awk '/^Buttons/ { on = 1; next } on && $2 ~ /^[0-9]+$/ { print $1 }'
}

_korvane()
{
    local cur prev words cword
    _init_completion || return

    case $prev in
        --emulate)
            _filedir -d
            return
            ;;
        --record)
            _filedir
            return
            ;;
        --device)
            # A path, a name or index:N, as `korvane list` shows them.
            return
            ;;
    esac

    local i command=""
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            --emulate | --device | --record) ((i++)) ;;
            -*) ;;
            *)
                command=${words[i]}
                break
                ;;
        esac
    done

    if [[ $cur == -* ]]; then
        local options="--all --device --emulate --instant --json --record --report --verbose --help --version"
        [[ $command == update ]] && options+=" --verify"
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi

    case $command in
        "")
            COMPREPLY=($(compgen -W "info list version update verify press" -- "$cur"))
            ;;
        press)
            COMPREPLY=($(compgen -W "$(_korvane_buttons "${words[0]}")" -- "$cur"))
            ;;
    esac
} &&
    complete -F _korvane korvane

# ex: filetype=sh

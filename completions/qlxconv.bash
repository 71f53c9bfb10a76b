# bash completion for qlxconv. The option lists below are held against
# qlxconv's option table by its tests.

_qlxconv_options_convert="--from --header --footer --margins --pitch --reflow --trust-input --consume --exceptions --inline-exceptions --option --host-version --progress --no-progress --split -v --verbose -q --quiet --library --force -h --help"
_qlxconv_options_batch="--from --header --footer --margins --pitch --reflow --trust-input --consume --exceptions --inline-exceptions --option --host-version --progress --no-progress --split -v --verbose -q --quiet --library --out --keep-extension -j --jobs -h --help"
_qlxconv_options_dump="--text -h --help"
_qlxconv_options_check="-q --quiet -h --help"
_qlxconv_options_compose="--from --header --footer --margins --pitch --reflow --trust-input -v --verbose -q --quiet -o --output -h --help"
_qlxconv_options_view="-o --output --open -q --quiet -h --help"
_qlxconv_options_export="--to -o --output -q --quiet -h --help"

_qlxconv() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    local commands="convert batch compose dump check view export help"
    COMPREPLY=()
    if ((COMP_CWORD == 1)); then
        COMPREPLY=($(compgen -W "$commands --help --version" -- "$cur"))
        return
    fi
    local command=${COMP_WORDS[1]}
    case $prev in
    --library)
        COMPREPLY=($(compgen -f -- "$cur"))
        return
        ;;
    --out)
        COMPREPLY=($(compgen -d -- "$cur"))
        return
        ;;
    -o | --output)
        COMPREPLY=($(compgen -f -- "$cur"))
        return
        ;;
    --from)
        COMPREPLY=($(compgen -W "intermediate text markdown commonmark docx odt rtf html epub latex rst org docbook textile mediawiki fb2 opml ipynb muse t2t csv gfm commonmark_x" -- "$cur"))
        return
        ;;
    --to)
        COMPREPLY=($(compgen -W "text markdown html docx odt rtf latex epub" -- "$cur"))
        return
        ;;
    --header | --footer | --margins | --pitch)
        return
        ;;
    --option | --host-version | -j | --jobs)
        return
        ;;
    esac
    if [[ $command == help ]]; then
        ((COMP_CWORD == 2)) && COMPREPLY=($(compgen -W "convert batch compose dump check view export" -- "$cur"))
        return
    fi
    local options_name="_qlxconv_options_$command"
    [[ $command =~ ^(convert|batch|compose|dump|check|view|export)$ ]] || return
    if [[ $cur == -?* ]]; then
        COMPREPLY=($(compgen -W "${!options_name}" -- "$cur"))
        return
    fi
    case $command in
    convert | batch | compose) COMPREPLY=($(compgen -f -- "$cur")) ;;
    dump | check | view | export) COMPREPLY=($(compgen -f -X '!*.wpc' -- "$cur") $(compgen -d -- "$cur")) ;;
    esac
}

complete -o filenames -F _qlxconv qlxconv

# bash completion for qlxconv. The option lists below are held against
# qlxconv's option table by its tests.

_qlxconv_options_convert="--consume --exceptions --inline-exceptions --option --host-version --progress --no-progress --split -v --verbose -q --quiet --library --force -h --help"
_qlxconv_options_batch="--consume --exceptions --inline-exceptions --option --host-version --progress --no-progress --split -v --verbose -q --quiet --library --out -j --jobs -h --help"
_qlxconv_options_dump="--text -h --help"
_qlxconv_options_check="-h --help"

_qlxconv() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    local commands="convert batch dump check help"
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
    --option | --host-version | -j | --jobs)
        return
        ;;
    esac
    if [[ $command == help ]]; then
        ((COMP_CWORD == 2)) && COMPREPLY=($(compgen -W "convert batch dump check" -- "$cur"))
        return
    fi
    local options_name="_qlxconv_options_$command"
    [[ $command =~ ^(convert|batch|dump|check)$ ]] || return
    if [[ $cur == -?* ]]; then
        COMPREPLY=($(compgen -W "${!options_name}" -- "$cur"))
        return
    fi
    case $command in
    convert | batch) COMPREPLY=($(compgen -f -X '!*.int' -- "$cur") $(compgen -d -- "$cur")) ;;
    dump | check) COMPREPLY=($(compgen -f -X '!*.wpc' -- "$cur") $(compgen -d -- "$cur")) ;;
    esac
}

complete -o filenames -F _qlxconv qlxconv

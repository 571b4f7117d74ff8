# Checks bison's report of a grammar (its -v output): the number of rules, bison's own start rule 0 among them, and
# the number of nonterminals besides $accept. Run as
#   cmake -DREPORT=grammar.output -DRULES=n -DNONTERMINALS=n -DSTAMP=file -P check_grammar_report.cmake
# and fails, writing no stamp, when either differs.
cmake_minimum_required(VERSION 3.20)
file(STRINGS ${REPORT} lines)
set(section "")
set(rules 0)
set(nonterminals 0)
foreach(line IN LISTS lines)
    if(line MATCHES "^Grammar$")
        set(section grammar)
    elseif(line MATCHES "^Terminals, with rules")
        set(section terminals)
    elseif(line MATCHES "^Nonterminals, with rules")
        set(section nonterminals)
    elseif(line MATCHES "^State [0-9]+$")
        break()
    elseif(section STREQUAL "grammar" AND line MATCHES "^ +[0-9]+ ")
        math(EXPR rules "${rules} + 1")
    elseif(section STREQUAL "nonterminals" AND line MATCHES "^    [^ ]" AND NOT line MATCHES "^    \\$accept ")
        math(EXPR nonterminals "${nonterminals} + 1")
    endif()
endforeach()
if(NOT rules EQUAL RULES OR NOT nonterminals EQUAL NONTERMINALS)
    message(FATAL_ERROR "${REPORT}: ${rules} rules and ${nonterminals} nonterminals besides $accept; "
                        "the grammar must have ${RULES} and ${NONTERMINALS}")
endif()
file(TOUCH ${STAMP})

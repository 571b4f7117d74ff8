* Company 101 is mapped to company 100.
tccom002 TCRT 0 -C100
tccom002 RINS 0 -C101 -i
=tccom002.srep = s1
=tccom002.name = Berg
tccom002 DCOMMIT
tccom002 RFIRST 0 -C100 -c
ctccom002.name = Berg
tccom002 DCOMMIT
tccom002 TDRT 0 -C101 -E214
tccom002 RFIRST 0 -C1000 -ENO_COMPNR
tccom002 TDRT 0 -C100

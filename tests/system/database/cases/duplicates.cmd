* Rows with one value in an index follow their primary keys, in both directions.
tccom001 TCRT
tccom001 RINS% 0 -i
=tccom001.cuno = e
=tccom001.name = Adams
tccom001 RINS% 0 -i
=tccom001.cuno = d
=tccom001.name = Berg
tccom001 RINS% 0 -i
=tccom001.cuno = c
tccom001 RINS% 0 -i
=tccom001.cuno = b
tccom001 RINS% 0 -i
=tccom001.cuno = a
tccom001 TCHORD 2
tccom001 RFIRST 0 -c
ctccom001.cuno = e
tccom001 RNEXT
tccom001 RNEXT
tccom001 RNEXT 0 -c
ctccom001.cuno = c
tccom001 RCURR 0 -c
ctccom001.cuno = c
tccom001 RPREV 0 -c
ctccom001.cuno = b
tccom001 RLAST 0 -c
ctccom001.cuno = d
tccom001 REQUAL 0 -c
ctccom001.cuno = a
tccom001 DCOMMIT

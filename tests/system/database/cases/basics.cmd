* A table must be created once, and only once.
tccom002 RFIRST 0 -ENO_TABLE
tccom002 DABORT
tccom002 TCRT
tccom002 TCRT 0 -ETABLE_EXIST
tccom002 RFIRST 0 -EENDFILE
tccom002 RINS 0 -i
=tccom002.srep = b
=tccom002.name = Berg
tccom002 RINS 0 -EDUPL
tccom002 RINS% 0 -i
=tccom002.srep = a
tccom002 RINS% 0 -i
=tccom002.srep = d
tccom002 RINS% 0 -i
=tccom002.srep = c
tccom002 DCOMMIT
* Reading in key order, across the end of a set.
tccom002 RFIRST 0 -c
ctccom002.srep = a
ctccom002.name = Berg
tccom002 RNEXT
tccom002 RNEXT
tccom002 RNEXT 0 -c
ctccom002.srep = d
tccom002 RPREV 0 -c
ctccom002.srep = c
tccom002 RLAST 0 -c
ctccom002.srep = d
tccom002 RNEXT 0 -EENDFILE
tccom002 RCURR 0 -ENOCURR
tccom002 REQUAL 0 -i -ENOREC
=tccom002.srep = bb
tccom002 RGREAT 0 -c
ctccom002.srep = c
tccom002 TCHORD 2 -EBADKEY
* A change needs a lock, on the row or on the table.
tccom002 RUPD 0 -ENOT_LOCKED
tccom002 RCURR*
tccom002 RUPD 0 -i
=tccom002.name = Cole
tccom002 RNEXT*
tccom002 RDEL
tccom002 DCOMMIT
tccom002 TLOCK
tccom002 RFIRST
tccom002 RDEL
tccom002 DABORT
tccom002 RFIRST 0 -c
ctccom002.srep = a
tccom002 RLAST 0 -c
ctccom002.name = Cole
* A read-only transaction.
tccom002 DCOMMIT
tccom002 DRDONLY
tccom002 RINS 0 -i -EREADONLY
=tccom002.srep = e
tccom002 DABORT
* No server holds this company.
tccom002 RFIRST 0 -C999 -ENO_SERVER

tccom001 TCRT
tccom002 TCRT
tcitm001 TCRT
tcsls001 TCRT
tcsls002 TCRT
tccom001 RINS 0 -i
=tccom001.cuno = c1
=tccom001.name = Adams
tccom002 RINS 0 -i
=tccom002.srep = s1
=tccom002.name = Berg
tcitm001 RINS 0 -i
=tcitm001.item = i1
=tcitm001.dsca = Bolt
tccom001 DCOMMIT
* An orphan is refused, and the transaction goes on.
tcsls001 RINS 0 -i -EREF_NOT_EXISTS
=tcsls001.orno = 1
=tcsls001.cuno = c2
=tcsls001.srep = s1
tcsls001 RINS 0 -i
=tcsls001.cuno = c1
tcsls002 RINS 0 -i
=tcsls002.orno = 1
=tcsls002.pono = 10
=tcsls002.item = i1
tcsls001 DCOMMIT
* Restricted by the counter, and by looking for children.
tccom001 RFIRST*
tccom001 RDEL 0 -EREF_EXISTS
tcitm001 RFIRST*
tcitm001 RDEL 0 -EREF_EXISTS
tcitm001 DABORT
* A locked parent.
#1 tccom001 RFIRST*
tcsls001 RINS 0 -i -EREF_LOCKED
=tcsls001.orno = 2
#1 tccom001 DABORT
tcsls001 DABORT
* A new key cascades, and the counter stays.
tccom001 RFIRST*
tccom001 RUPD 0 -i
=tccom001.cuno = c3
tcsls001 RFIRST 0 -c
ctcsls001.cuno = c3
tccom001 RFIRST*
tccom001 RDEL 0 -EREF_EXISTS
* A delete nullifies.
tccom002 RFIRST*
tccom002 RDEL
tcsls001 RFIRST* 0 -c
ctcsls001.srep =
* A delete cascades, and sets its parents free.
tcsls001 RDEL
tcsls002 RFIRST 0 -EENDFILE
tcitm001 RFIRST*
tcitm001 RDEL
tcitm001 DCOMMIT
* Clearing a table lowers its parents' counters.
tcsls001 RINS 0 -i
=tcsls001.orno = 3
tcsls001 DCOMMIT
tcsls001 TCLT 1
tccom001 RFIRST*
tccom001 RDEL
tccom001 DCOMMIT

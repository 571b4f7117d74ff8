* The role may modify private persons, and nothing else: the public body c1 stays hidden.
tccom001 RFIRST* 0 -c
ctccom001.cuno = c2
tccom001 RUPD 0 -i
=tccom001.name = Berg
tccom001 DCOMMIT
tccom001 RFIRST*
tccom001 RDEL 0 -ENO_PERMISSION
tccom001 RUPD 0 -i -ENO_PERMISSION
=tccom001.kind = 5
tccom001 RINS 0 -i -ENO_PERMISSION
=tccom001.cuno = c3
=tccom001.kind = 1
tccom001 DABORT
tccom001 TCLT 0 -ENO_PERMISSION

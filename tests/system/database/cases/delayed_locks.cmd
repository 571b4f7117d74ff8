tccom001 TCRT
tccom001 RINS 0 -i
=tccom001.cuno = c1
=tccom001.name = Adams
tccom001 DCOMMIT
* Another column was changed meanwhile: both changes stand.
tccom001 RFIRST#
#1 tccom001 RFIRST#
#1 tccom001 RUPD# 0 -i
=tccom001.limit = 100
#1 tccom001 DCOMMIT
tccom001 RUPD# 0 -i
=tccom001.name = Berg
tccom001 DCOMMIT
tccom001 RFIRST# 0 -c
ctccom001.name = Berg
ctccom001.limit = 100
* The same column was changed meanwhile.
#1 tccom001 RFIRST#
#1 tccom001 RUPD# 0 -i
=tccom001.name = Cole
#1 tccom001 DCOMMIT
tccom001 RUPD# 0 -i -EROW_CHANGED
=tccom001.name = Dunn
tccom001 DABORT
* The other session holds the lock.
tccom001 RFIRST#
#1 tccom001 RFIRST*
tccom001 RUPD# 0 -i -ELOCKED
=tccom001.name = Dunn
tccom001 DABORT
#1 tccom001 DABORT
* A delayed lock ends with its transaction.
tccom001 RFIRST#
tccom001 DCOMMIT
tccom001 RDEL# 0 -ENOT_LOCKED

insert into Filter_Sequence(seqfil_id,name,nb_filter) values (1,'FS_100',0);
insert into Filter_Sequence(seqfil_id,name,nb_filter) values (2,'FS_40',0);
insert into Filter_Sequence(seqfil_id,name,nb_filter) values (3,'FS_1',0);

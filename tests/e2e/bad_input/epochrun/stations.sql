-- Station ABC of network XX: epochs A and B meet at 1995/01/01 00:00:00, a gap
-- in 1997, epoch C, a gap in the first half of 2000, then D, open to the far
-- future. ABC of network YY holds the earliest date of the table. Stored out
-- of order.
insert into Station(sta,net,lat,lon,elev,staname,nb_sensor,nb_filamp,nb_digi,nb_data,ondate,offdate) values
  ('ABC','XX',46.5,7.25,1020,'Alpha C',0,0,0,0,'1998/01/01 00:00:00','2000/01/01 00:00:00'),
  ('ABC','XX',46.5,7.25,1020,'Alpha A',0,0,0,0,'1990/01/01 00:00:00','1995/01/01 00:00:00'),
  ('ABC','XX',46.5,7.25,1020,'Alpha D',0,0,0,0,'2000/06/01 00:00:00','3000/01/01 00:00:00'),
  ('ABC','XX',46.5,7.25,1020,'Alpha B',0,0,0,0,'1995/01/01 00:00:00','1997/01/01 00:00:00'),
  ('ABC','YY',12.0,-3.5,80,'Other network',0,0,0,0,'1985/01/01 00:00:00','1991/01/01 00:00:00');

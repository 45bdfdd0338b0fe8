create table STEP_SCRIPT(ID int not null primary key, NAME varchar(20))
GO
insert STEP_SCRIPT values(1, 'go on')
insert STEP_SCRIPT values(2, 'two')
  go  
update STEP_SCRIPT set NAME = NAME + '!' where ID = 2

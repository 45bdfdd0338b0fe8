create or replace trigger tD_DEPT after delete on DEPT for each row
declare numrows INTEGER;
begin
update PERSON
set PERSON.DEPT_ID = NULL
where :old.DEPT_ID = PERSON.DEPT_ID;

insert into KRN_SYS_TRACE(TABLE_NAME,REC_ID,ACTION)
select 'DEPT', :old.DEPT_ID, 'D' from DUAL;

end;

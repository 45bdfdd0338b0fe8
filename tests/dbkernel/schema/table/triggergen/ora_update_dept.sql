create or replace trigger tU_DEPT after update on DEPT for each row
begin
insert into KRN_SYS_TRACE(TABLE_NAME,REC_ID,ACTION)
select 'DEPT', :new.DEPT_ID, 'U' from DUAL;

end;

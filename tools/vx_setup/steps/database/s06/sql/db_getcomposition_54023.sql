CREATE PROCEDURE GetComposition
  @ServId INT,
  @CompDate DateTime,
  @MedecinId INT,
  @ServPrId int OUTPUT
AS
  DECLARE @DocPrId INT
  SELECT @ServPrId = MAX(DM_SERVPRICE_ID)
    FROM DM_SERVPRICE
   WHERE FM_SERV_ID = @ServId AND IS_FACT = 'N' AND MEDECINS_ID IS NULL
     AND CREATION_DATE <= @CompDate
  SELECT @DocPrId = MAX(DM_SERVPRICE_ID)
    FROM DM_SERVPRICE
   WHERE FM_SERV_ID = @ServId AND IS_FACT = 'N' AND MEDECINS_ID = @MedecinId
     AND CREATION_DATE <= @CompDate
  IF IsNull(@DocPrId, 0) > IsNull(@ServPrId, 0)
    SET @ServPrId = @DocPrId

CREATE PROCEDURE GetComposition
  @ServId INT,
  @CompDate DateTime,
  @MedecinId INT,
  @ServPrId int OUTPUT
AS
  DECLARE @DocPrId INT
  SET @ServPrId = (SELECT TOP 1 DM_SERVPRICE_ID
                     FROM DM_SERVPRICE
                    WHERE FM_SERV_ID = @ServId AND IS_FACT = 'N' AND MEDECINS_ID IS NULL
                    GROUP BY DM_SERVPRICE_ID
                   HAVING MAX(CREATION_DATE) <= @CompDate
                    ORDER BY MAX(CREATION_DATE) DESC, DM_SERVPRICE_ID DESC)
  IF @MedecinId > 0
    SET @DocPrId = (SELECT TOP 1 DM_SERVPRICE_ID
                      FROM DM_SERVPRICE
                     WHERE FM_SERV_ID = @ServId AND IS_FACT = 'N' AND MEDECINS_ID = @MedecinId
                     GROUP BY DM_SERVPRICE_ID
                    HAVING MAX(CREATION_DATE) <= @CompDate
                     ORDER BY MAX(CREATION_DATE) DESC, DM_SERVPRICE_ID DESC)
  ELSE IF @MedecinId = 0 AND @ServPrId IS NULL
    SET @DocPrId = (SELECT TOP 1 DM_SERVPRICE_ID
                      FROM DM_SERVPRICE
                     WHERE FM_SERV_ID = @ServId AND IS_FACT = 'N'
                     GROUP BY DM_SERVPRICE_ID
                    HAVING MAX(CREATION_DATE) <= @CompDate
                     ORDER BY MAX(CREATION_DATE) DESC, DM_SERVPRICE_ID DESC)
  IF IsNull(@DocPrId, 0) > IsNull(@ServPrId, 0)
    SET @ServPrId = @DocPrId
